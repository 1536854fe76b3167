// A composition: its tempo, length, layout size and colour, its markers and
// its layers. A scene owns its layers unless it is a snapshot. The order of
// the virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/child_list.h"
#include "engine/model/editable.h"
#include "engine/model/value_types.h"

class DeviceContextC;
class LayerC;
class TimeContextC;

class SceneC : public EditableC {
 public:
  struct MarkerS {
    int32_t time;
    std::string name;
  };

  SceneC();
  // A snapshot: shares its layers once restore has run.
  explicit SceneC(EditableC* source);

  SceneC* create() override;
  SceneC* create_from(EditableC* source) override;
  // Everything, the layers duplicated (their parent becomes this scene).
  void copy(const EditableC* other) override;
  // Everything, the layer pointers shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // A tempo the player cannot play ends the load with 5: beats per minute or
  // b not positive gives no ticks, so playback would never reach the end; a
  // negative c a negative end. Within the ranges every tick rate, quantum
  // and end time stays finite and positive.
  int load(FileLoaderC* loader) override;
  static constexpr int32_t kMaxBpm = 100000;
  static constexpr int32_t kMaxTempoInteger = 1024;
  // Whether each layout side is 1..kMaxLayoutSide, what a device opens a
  // window or target of. Only the composition played is held to it: a
  // nested scene of no size or a huge one draws as such.
  bool layout_fits_device() const;
  static constexpr int32_t kMaxLayoutSide = 16384;

  virtual int get_layer_count();
  // Null for an index out of range.
  virtual LayerC* get_layer(int index);
  virtual int get_bpm();
  virtual int get_b();
  virtual int get_c();
  virtual int get_length();
  virtual int get_layout_width();
  virtual int get_layout_height();
  virtual ColorC* get_layout_color();
  virtual void set_name(const char* name);
  // Removes every marker at that time, then appends the new one.
  virtual void set_marker(int time, const char* name);
  virtual void sort_markers();
  // EffectC::initialize on every effect, layer by layer; the layer count.
  virtual int initialize_effects(int reason, DeviceContextC* devices, TimeContextC* time_context);

  // Takes ownership and becomes the layer's parent; null is ignored.
  void add_layer(LayerC* layer);
  const char* get_name() const { return name_.c_str(); }
  const std::vector<MarkerS>& markers() const { return markers_; }
  int get_d() const { return d_; }
  void set_tempo(int bpm, int b, int c, int d) {
    bpm_ = bpm;
    b_ = b;
    c_ = c;
    d_ = d;
  }
  void set_length(int ticks) { length_ = ticks; }
  void set_layout_size(int width, int height) {
    layout_width_ = width;
    layout_height_ = height;
  }
  void set_layout_color(const ColorC& color) { color_ = color; }
  int get_saved_value() const { return saved_value_; }
  void set_saved_value(int value) { saved_value_ = value; }

 protected:
  ~SceneC() override;

 private:
  void copy_values(const SceneC& other);
  int load_tempo(FileLoaderC* loader);
  bool tempo_playable() const;

  std::vector<MarkerS> markers_;
  std::string name_;
  ChildListT<LayerC> layers_;
  int32_t bpm_ = 120;
  int32_t c_ = 2;
  int32_t d_ = 4;
  int32_t b_ = 4;
  int32_t length_ = 20480;
  int32_t layout_width_ = 640;
  int32_t layout_height_ = 480;
  int32_t unsaved_value_ = 0;
  int32_t saved_value_ = 0;
  ColorC color_{0, 0, 0, 1};
};
