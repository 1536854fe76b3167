/*
 * Holds a scene's settings, markers and layer list, and moves them between objects and a chunked
 * file. Saving writes one chunk each for the settings, the saved value and the colour, then one
 * for each layer and marker; loading picks a branch by chunk id and sorts the markers once the
 * walk has succeeded. Copy and restore share the plain fields through one helper and differ in how
 * they take over the layers. Effects are initialized by walking the layers in list order.
 */
#include "engine/model/scene.h"

#include <algorithm>
#include <new>

#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/layer.h"

namespace {
constexpr uint32_t kSceneChunk = 0x1000;
constexpr uint32_t kSavedValueChunk = 0x1001;
constexpr uint32_t kColorChunk = 0x1002;
constexpr uint32_t kLayerChunk = 0x2000;
constexpr uint32_t kMarkerChunk = 0x3000;
}  // namespace

SceneC::SceneC() : layers_(true) {}
SceneC::SceneC(EditableC* source) : EditableC(source), layers_(false) {}
SceneC::~SceneC() {}

// Answers null when the allocation fails, so callers must check.
SceneC* SceneC::create() { return new (std::nothrow) SceneC; }
SceneC* SceneC::create_from(EditableC* source) { return new (std::nothrow) SceneC(source); }

// Length and layout size go along: without them a copy would play the
// default ten seconds at 640 x 480.
void SceneC::copy_values(const SceneC& o) {
  name_ = o.name_;
  markers_ = o.markers_;
  bpm_ = o.bpm_;
  b_ = o.b_;
  c_ = o.c_;
  d_ = o.d_;
  length_ = o.length_;
  layout_width_ = o.layout_width_;
  layout_height_ = o.layout_height_;
  // Copied between scenes but not written by save, unlike saved_value_.
  unsaved_value_ = o.unsaved_value_;
  saved_value_ = o.saved_value_;
  color_ = o.color_;
}

void SceneC::copy(const EditableC* other) {
  // The cast is unchecked, so the caller must pass a SceneC.
  const SceneC& o = *static_cast<const SceneC*>(other);
  if (&o == this) return;
  copy_values(o);
  layers_.copy_from(o.layers_);
  // The layers now in this list must name this scene as their parent; restore, which shares the
  // list, leaves the parents alone.
  for (LayerC* layer : layers_.items()) layer->set_parent(this);
}

void SceneC::restore(const EditableC* other) {
  const SceneC& o = *static_cast<const SceneC*>(other);
  if (&o == this) return;
  copy_values(o);
  layers_.share(o.layers_, is_snapshot());
}

int SceneC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kSceneChunk, 1);
  out.put_string(name_.c_str());
  // d_ goes before c_, and load_tempo reads in this same order; changing one side alone would
  // silently swap values.
  for (int32_t value : {layout_width_, layout_height_, length_, bpm_, b_, d_, c_})
    out.put(uint32_t(value));
  out.end();
  out.begin(kSavedValueChunk, 1);
  out.put(uint32_t(saved_value_));
  out.end();
  out.begin(kColorChunk, 1);
  for (float channel : {color_.r, color_.g, color_.b, color_.a}) out.put(channel);
  out.end();
  for (LayerC* layer : layers_.items()) {
    out.begin(kLayerChunk, 1);
    out.save(layer);
    out.end();
  }
  for (const MarkerS& marker : markers_) {
    out.begin(kMarkerChunk, 1);
    out.put_string(marker.name.c_str());
    out.put(marker.time);
    out.end();
  }
  // Results of the single writes are not looked at; the writer is asked once, at the end.
  return out.result();
}

int SceneC::load_tempo(FileLoaderC* loader) {
  FieldReaderC in(loader);
  char name[kNameCapacity];
  in.get_string(name, sizeof name);
  int32_t values[7];
  for (int32_t& value : values) value = in.get<int32_t>();
  // Everything is read into locals first, so a short or broken chunk leaves the scene's fields as
  // they were.
  if (!in.ok()) return in.result();
  name_ = name;
  layout_width_ = values[0];
  layout_height_ = values[1];
  length_ = values[2];
  bpm_ = values[3];
  b_ = values[4];
  d_ = values[5];
  c_ = values[6];
  // The fields are already assigned here: a stored bpm_ of 0 answers 5 yet stays in the scene. The
  // layout size is not checked.
  return tempo_playable() ? 0 : 5;
}

namespace {

bool within(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

bool SceneC::tempo_playable() const {
  // c_ may be 0, while bpm_ and b_ start at 1.
  return within(bpm_, 1, kMaxBpm) && within(b_, 1, kMaxTempoInteger) && within(c_, 0, kMaxTempoInteger);
}

bool SceneC::layout_fits_device() const {
  return within(layout_width_, 1, kMaxLayoutSide) && within(layout_height_, 1, kMaxLayoutSide);
}

int SceneC::load(FileLoaderC* loader) {
  const int code = for_each_chunk(loader, [&] {
    int result = 0;
    // Chunks of another version answer 0 without being read, just like unknown ids.
    if (loader->chunk_version() == 1) {
      FieldReaderC in(loader);
      switch (loader->chunk_id()) {
        case kSceneChunk:
          result = load_tempo(loader);
          break;
        case kSavedValueChunk: {
          int32_t value = in.get<int32_t>();
          if (in.ok()) saved_value_ = value;
          result = in.result();
          break;
        }
        case kColorChunk: {
          // Separate declarators run left to right, which fixes the channel order; reads placed
          // directly in the constructor's argument list would have no fixed order.
          float r = in.get<float>(), g = in.get<float>(), b = in.get<float>(), a = in.get<float>();
          if (in.ok()) color_ = ColorC(r, g, b, a);
          result = in.result();
          break;
        }
        case kLayerChunk:
          if (LayerC* layer = new (std::nothrow) LayerC(this)) {
            // A layer that stops early (a missing effect class) keeps what it
            // read and the scene goes on; a broken reader shows at the next chunk.
            layer->load(loader);
            layers_.append(layer);
          } else {
            result = 5;
          }
          break;
        case kMarkerChunk: {
          char name[kNameCapacity];
          in.get_string(name, sizeof name);
          int32_t time = in.get<int32_t>();
          if (in.ok()) set_marker(time, name);
          result = in.result();
          break;
        }
        default:
          break;
      }
    }
    return result;
  });
  if (code != 0) return code;
  // set_marker appends without sorting, so one sort after the last chunk is enough; a failed load
  // returns before it.
  sort_markers();
  return 0;
}

int SceneC::get_layer_count() { return layers_.count(); }
LayerC* SceneC::get_layer(int index) { return layers_.at(index); }
int SceneC::get_bpm() { return bpm_; }
int SceneC::get_b() { return b_; }
int SceneC::get_c() { return c_; }
int SceneC::get_length() { return length_; }
int SceneC::get_layout_width() { return layout_width_; }
int SceneC::get_layout_height() { return layout_height_; }
ColorC* SceneC::get_layout_color() { return &color_; }
void SceneC::set_name(const char* name) { name_ = name ? name : ""; }

// Keeps at most one marker per time. With markers at 100 and 300, setting 100 again leaves the
// order 300, 100 until sort_markers runs.
void SceneC::set_marker(int time, const char* name) {
  std::erase_if(markers_, [time](const MarkerS& m) { return m.time == time; });
  markers_.push_back({time, name ? name : ""});
}

void SceneC::sort_markers() {
  std::stable_sort(markers_.begin(), markers_.end(),
                   [](const MarkerS& a, const MarkerS& b) { return a.time < b.time; });
}

int SceneC::initialize_effects(int reason, DeviceContextC* devices, TimeContextC* time_context) {
  for (LayerC* layer : layers_.items()) {
    for (int i = 0; i < layer->get_effect_count(); ++i)
      if (EffectC* effect = layer->get_effect(i)) effect->initialize(reason, devices, time_context);
  }
  // The answer counts layers, not effects, and the results of the initialize calls are not passed
  // on.
  return layers_.count();
}

void SceneC::add_layer(LayerC* layer) {
  if (!layer) return;
  layer->set_parent(this);
  layers_.append(layer);
}
