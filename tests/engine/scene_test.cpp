/*
 * Checks the scene model: tick arithmetic, layers with their effects, markers, and the way all of
 * it is saved, loaded and copied. The loading tests turn a scene or hand-made records into bytes
 * and read them back through a loader, which needs a registry to create effects from stored class
 * IDs. The shared counter live_effects shows who owns the effects, since it must return to its
 * earlier value once a loaded or copied scene is gone. Other tests pin field positions and virtual
 * slots that code outside the classes depends on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/classes/class_registry.h"
#include "engine/model/effect.h"
#include "engine/model/key.h"
#include "engine/model/layer.h"
#include "engine/model/scene.h"
#include "engine/model/time_context.h"
#include "engine/model/time_segment.h"
#include "tests/engine/composition_support.h"
#include "tests/engine/document_support.h"
#include "tests/support/vtable_slot.h"

namespace {

using namespace test_support;
using namespace document_support;

// A reader with a registry, positioned inside the wrapper chunk.
struct RegistryReader {
  // Works on its own copy of the bytes, so a caller may pass a temporary. The checks are EXPECT
  // because ASSERT returns from the function, which a constructor does not allow.
  RegistryReader(const Bytes& bytes, ClassRegistryC* registry)
      : block(new uint8_t[bytes.size()]), loader(registry) {
    std::memcpy(block.get(), bytes.data(), bytes.size());
    EXPECT_EQ(loader.open_memory(block.get(), int64_t(bytes.size()), kMagic, kMagicLength), 0);
    EXPECT_EQ(loader.open_chunk(), 0);
  }
  // Declared before the loader, so it is filled first and freed last; the loader never outlives
  // the memory it reads.
  std::unique_ptr<uint8_t[]> block;
  MemoryLoaderC loader;
};

// The holder takes the scene at once, so a failed ASSERT that leaves the test early still gives it
// up.
Released<SceneC> new_scene() { return Released<SceneC>(new SceneC); }

// A layer holding effects A, B, C at indexes 0, 1, 2.
LayerC* abc_layer(SceneC* scene, const char* name) {
  // add_effect puts each effect in front, so adding C, B, A yields A, B, C. The keys at 0 and 500
  // bound the span in which the layer is active. The layer is returned bare, for the caller to
  // hand to a scene.
  LayerC* layer = new LayerC(scene);
  layer->set_name(name);
  layer->set_flags(0x33);
  layer->get_time_segment()->add_key(0);
  layer->get_time_segment()->add_key(500);
  for (PluginClass::ClassDescC* desc : {&effect_c, &effect_b, &effect_a})
    layer->add_effect(static_cast<EffectC*>(desc->create()));
  return layer;
}

TEST(TimeContextC, TickRates) {
  // The rows follow bpm / 60 * b * 256: 120 and 4 give 2 * 4 * 256 = 2048, 90 and 3 give 1.5 * 3 *
  // 256 = 1152. The third number has no influence, as the first three rows show, and may be 0.
  struct {
    int bpm, b, c;
    double ticks_per_second;
  } rows[] = {
      {120, 4, 2, 2048}, {120, 4, 1, 2048}, {120, 4, 0, 2048}, {90, 3, 5, 1152}, {60, 1, 0, 256},
  };
  for (const auto& r : rows) {
    TimeContextC tc(r.bpm, r.b, r.c);
    EXPECT_DOUBLE_EQ(tc.ticks_per_second(), r.ticks_per_second) << r.bpm << " " << r.b << " " << r.c;
    EXPECT_TRUE(std::isfinite(tc.seconds_per_tick()));
    EXPECT_EQ(tc.get_bpm(), r.bpm);
    EXPECT_EQ(tc.get_b(), r.b);
    EXPECT_EQ(tc.get_c(), r.c);
  }
  TimeContextC tc(120, 4, 2);
  // The second argument is a scale on seconds. At a scale of 1.0, 1.5 seconds are 1.5 * 2048 =
  // 3072 ticks; at 1000.0, the one second in 2048 ticks comes back as 1000.
  EXPECT_DOUBLE_EQ(tc.to_ticks(1.5, 1.0), 3072.0);
  EXPECT_DOUBLE_EQ(tc.from_ticks(2048, 1000.0), 1000.0);
  EXPECT_EQ(tc.get_frame_value(), 0);
  tc.set_frame_value(1);
  EXPECT_EQ(tc.get_frame_value(), 1);
}

TEST(TimeContextC, FieldLayoutAndSlots) {
  // The scene player copies the fields by position.
  struct Layout {
    // An object with virtual functions starts with its table pointer on this platform, so the
    // numbers begin after it.
    void* table;
    int32_t bpm, b, c;
    double ticks_per_second, seconds_per_tick;
    int32_t frame;
  };
  // An added or widened field stops the build here, unless padding hides it; the values below then
  // prove the order.
  static_assert(sizeof(TimeContextC) == sizeof(Layout));
  TimeContextC tc(120, 4, 2);
  Layout raw;
  // Copying bytes avoids reading the object through an unrelated type, which the language does not
  // allow.
  std::memcpy(&raw, static_cast<void*>(&tc), sizeof raw);
  EXPECT_EQ(raw.bpm, 120);
  EXPECT_EQ(raw.b, 4);
  EXPECT_EQ(raw.c, 2);
  // Exact comparison is sound because 2048 and 1/2048 are powers of two, which a double holds
  // without rounding.
  EXPECT_EQ(raw.ticks_per_second, 2048.0);
  EXPECT_EQ(raw.seconds_per_tick, 1.0 / 2048.0);
  const int slots[] = {vtable_slot(&TimeContextC::to_ticks),  vtable_slot(&TimeContextC::from_ticks),
                       vtable_slot(&TimeContextC::get_bpm),   vtable_slot(&TimeContextC::get_b),
                       vtable_slot(&TimeContextC::get_c),     vtable_slot(&TimeContextC::get_frame_value),
                       vtable_slot(&TimeContextC::set_frame_value)};
  // The seven functions must follow one another in the listed order, from slot 2 to slot 8.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(slots[i], 2 + i);
}

TEST(SceneC, DefaultsAndUncheckedIndices) {
  auto scene = new_scene();
  TimeContextC tc(scene->get_bpm(), scene->get_b(), scene->get_c());
  EXPECT_DOUBLE_EQ(tc.ticks_per_second(), 2048.0);
  // At the default 2048 ticks per second this length is ten seconds.
  EXPECT_EQ(scene->get_length(), 20480);
  EXPECT_EQ(scene->get_layout_width(), 640);
  EXPECT_EQ(scene->get_layout_height(), 480);
  EXPECT_EQ(scene->get_layout_color()->a, 1.0f);
  scene->add_layer(abc_layer(scene.get(), "L"));
  // One past the end and -1 both give null, for layers and effects alike, so callers may probe an
  // index without asking for the count first.
  EXPECT_EQ(scene->get_layer(1), nullptr);
  EXPECT_EQ(scene->get_layer(-1), nullptr);
  EXPECT_EQ(scene->get_layer(0)->get_effect(3), nullptr);
  EXPECT_EQ(scene->get_layer(0)->get_effect(-1), nullptr);
}

TEST(SceneC, SaveLoadKeepsEverythingAndEffectOrder) {
  ClassRegistryC registry;
  // Loading creates effects by class ID, so the registry must know the classes before the scene is
  // read.
  register_model_classes(&registry);
  auto scene = new_scene();
  scene->set_name("Main");
  // The arguments run bpm, b, c, d, but the record stores d before c. That is why the expected
  // fields below end in 7, 5.
  scene->set_tempo(90, 3, 5, 7);
  scene->set_length(9000);
  scene->set_layout_size(800, 600);
  scene->set_layout_color(ColorC(0.25f, 0.5f, 0.75f, 1.0f));
  scene->set_saved_value(42);
  // Set out of time order on purpose, to give the sorting something to do.
  scene->set_marker(100, "first");
  scene->set_marker(50, "early");
  // Loading sorts the markers; sorted, the bytes come back the same.
  scene->sort_markers();
  scene->add_layer(abc_layer(scene.get(), "Top"));
  scene->add_layer(abc_layer(scene.get(), "Bottom"));
  ASSERT_EQ(scene->get_layer(0)->get_effect(0)->get_class_id(), ClassIdC(0x7100, 0));

  int result = -1;
  Bytes bytes = saved(scene.get(), &result);
  ASSERT_EQ(result, 0);
  // The 0x1000 record: name, width, height, length, bpm, b, d, c.
  const uint8_t* record = bytes.data() + 14 + 12 + 12 + 2 + 4;
  int32_t fields[7];
  std::memcpy(fields, record, sizeof fields);
  const int32_t expected[7] = {800, 600, 9000, 90, 3, 7, 5};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(fields[i], expected[i]) << i;

  auto loaded = new_scene();
  RegistryReader reader(bytes, &registry);
  ASSERT_EQ(loaded->load(&reader.loader), 0);
  EXPECT_STREQ(loaded->get_name(), "Main");
  EXPECT_EQ(loaded->get_bpm(), 90);
  EXPECT_EQ(loaded->get_b(), 3);
  EXPECT_EQ(loaded->get_c(), 5);
  EXPECT_EQ(loaded->get_d(), 7);
  EXPECT_EQ(loaded->get_length(), 9000);
  EXPECT_EQ(loaded->get_layout_width(), 800);
  EXPECT_EQ(loaded->get_layout_height(), 600);
  EXPECT_EQ(loaded->get_layout_color()->g, 0.5f);
  EXPECT_EQ(loaded->get_saved_value(), 42);
  ASSERT_EQ(loaded->markers().size(), 2u);
  EXPECT_EQ(loaded->markers()[0].time, 50);
  EXPECT_EQ(loaded->markers()[1].name, "first");
  ASSERT_EQ(loaded->get_layer_count(), 2);
  LayerC* layer = loaded->get_layer(1);
  EXPECT_STREQ(layer->get_name(), "Bottom");
  EXPECT_EQ(layer->get_flags(), 0x33u);
  EXPECT_EQ(layer->get_parent(), loaded.get());
  EXPECT_EQ(layer->get_time_segment()->get_key_count(), 2);
  // 250 lies between the keys at 0 and 500, so the span itself has survived, not just the number
  // of keys.
  EXPECT_TRUE(layer->get_time_segment()->is_active(250));
  ASSERT_EQ(layer->get_effect_count(), 3);
  // Effects are stored C, B, A, and putting each in front while loading restores A, B, C. The
  // second half of each class ID equals the expected index, so a reversed order shows at once. The
  // parent must be the new layer, not the one that was saved.
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(layer->get_effect(int(i))->get_class_id(), ClassIdC(0x7100, i));
    EXPECT_EQ(layer->get_effect(int(i))->get_parent(), layer);
  }
  // Saving again must give identical bytes, which also covers stored values that no check above
  // names.
  EXPECT_EQ(saved(loaded.get()), bytes);
}

// The times arrive as 10, 0, 10. The third record replaces the first, and sorting puts 0 ahead of
// 10, leaving "zero" and "two".
TEST(SceneC, RepeatedMarkerTimeKeepsTheLaterOne) {
  ClassRegistryC registry;
  Bytes bytes = wrapped_chunks({
      {0x3000, 1, Record().string("one").i32(10).bytes},
      {0x3000, 1, Record().string("zero").i32(0).bytes},
      {0x3000, 1, Record().string("two").i32(10).bytes},
  });
  auto scene = new_scene();
  RegistryReader reader(bytes, &registry);
  ASSERT_EQ(scene->load(&reader.loader), 0);
  ASSERT_EQ(scene->markers().size(), 2u);
  EXPECT_EQ(scene->markers()[0].name, "zero");
  EXPECT_EQ(scene->markers()[1].name, "two");
}

// Builds the data of a 0x1000 chunk with an empty name, in stored order: width, height, length,
// bpm, b, d, c. The length and d are fixed because no row varies them.
Bytes tempo_record(int32_t bpm, int32_t b, int32_t c, int32_t width = 640, int32_t height = 480) {
  return Record().string("").i32(width).i32(height).i32(20480).i32(bpm).i32(b).i32(4).i32(c).bytes;
}

// A tempo with no ticks, a negative end, or one beyond what the arithmetic
// keeps finite is refused at the load; a layout no device opens loads (a
// nested scene may be of no size) but does not fit a device. The wild rows
// are what a zero name length reads from the name's letters.
TEST(SceneC, TempoOutsideWhatPlaysIsRefusedAndALayoutJudgedForADevice) {
  // Pairs of rows sit on both sides of each upper limit: 1024 loads and 1025 gives 5, the result
  // for a refused tempo. The largest accepted tempo, 100000 with b at 1024, makes about 437
  // million ticks per second. Where the load is refused, fits is not looked at.
  struct {
    int32_t bpm, b, c, width, height;
    int result;
    bool fits;
  } rows[] = {
      {120, 4, 2, 640, 480, 0, true},
      {120, 4, 0, 640, 480, 0, true},
      {1, 1, 0, 1, 1, 0, true},
      {100000, 1024, 1024, 16384, 16384, 0, true},
      {0, 4, 2, 640, 480, 5, true},
      {120, 0, 2, 640, 480, 5, true},
      {-60, 4, 2, 640, 480, 5, true},
      {120, -1, 2, 640, 480, 5, true},
      {100001, 4, 2, 640, 480, 5, true},
      {120, 1025, 2, 640, 480, 5, true},
      {120, 4, -1, 640, 480, 5, true},
      {120, 4, 1025, 640, 480, 5, true},
      {52457325, 4, 2, 640, 480, 5, true},
      {120, 4, 2, 0, 480, 0, false},
      {120, 4, 2, 640, -1, 0, false},
      {120, 4, 2, 16385, 480, 0, false},
      {120, 4, 2, 640, 16385, 0, false},
      {120, 4, 2, 1852142929, 1952543330, 0, false},
  };
  ClassRegistryC registry;
  for (const auto& r : rows) {
    // A fresh scene for each row keeps values of an earlier load from deciding a later one.
    auto scene = new_scene();
    RegistryReader reader(wrapped_chunks({{0x1000, 1, tempo_record(r.bpm, r.b, r.c, r.width, r.height)}}), &registry);
    EXPECT_EQ(scene->load(&reader.loader), r.result)
        << r.bpm << " " << r.b << " " << r.c << " " << r.width << "x" << r.height;
    if (r.result == 0) {
      EXPECT_EQ(scene->layout_fits_device(), r.fits) << r.width << "x" << r.height;
    }
  }
}

TEST(SceneC, UnknownVersionsAreSkipped) {
  ClassRegistryC registry;
  // A layer of version 2 gives no layer; a layer's own 0x1000 of version 2
  // leaves its defaults.
  Bytes layer_v2 = wrapped_chunks({{0x2000, 2, {}}, {0x1000, 2, tempo_record(0, 0, 0)}});
  auto scene = new_scene();
  RegistryReader reader(layer_v2, &registry);
  ASSERT_EQ(scene->load(&reader.loader), 0);
  EXPECT_EQ(scene->get_layer_count(), 0);
  // The skipped record holds zeros, which as version 1 would have made the load fail. A result of
  // 0 and the default 120 show that its contents were never read.
  EXPECT_EQ(scene->get_bpm(), 120);

  // This case needs a chunk inside a layer's chunk, so the saver is driven by hand. Each
  // begin_chunk has its end_chunk, innermost first, and the file is closed before its bytes are
  // taken.
  MemorySaverC saver;
  saver.open_memory(kMagic, kMagicLength);
  saver.begin_chunk(kWrapper, 1);
  saver.begin_chunk(0x2000, 1);
  saver.begin_chunk(0x1000, 2);
  // Both values differ from a layer's defaults, so reading them in spite of the version would show
  // below.
  Bytes named = Record().string("Named").u32(0x99).bytes;
  saver.write(named.data(), uint32_t(named.size()));
  saver.end_chunk();
  saver.end_chunk();
  saver.end_chunk();
  saver.close();
  Bytes bytes(saver.get_data(), saver.get_data() + saver.get_size());
  auto other = new_scene();
  RegistryReader reader2(bytes, &registry);
  ASSERT_EQ(other->load(&reader2.loader), 0);
  ASSERT_EQ(other->get_layer_count(), 1);
  EXPECT_STREQ(other->get_layer(0)->get_name(), "");
  EXPECT_EQ(other->get_layer(0)->get_flags(), kLayerDefaultFlags);
}

TEST(LayerC, ClassThatCannotBeAnEffectStopsTheLayerOnly) {
  // Stored order is C, B, A; the middle entry names a class that is missing,
  // or one that is a device or a file: the layer keeps C and the scene goes on.
  struct {
    ClassIdC id;
    const char* message;
  } rows[] = {
      {ClassIdC(0x7100, 9), "Load Layer: Effect Effect B (0x00007100, 0x00000009) cannot be created. Propably missing DLL."},
      {ClassIdC(0, 10000), "Load Layer: Effect Effect B (0x00000000, 0x00002710) cannot be created. Propably missing DLL."},
      {ClassIdC(0x7200, 1), "Load Layer: Effect Effect B (0x00007200, 0x00000001) cannot be created. Propably missing DLL."},
  };
  // The first row's class is unknown; the other two are registered but are not effects, so finding
  // a descriptor is not enough. The message shows the class ID in hexadecimal, 10000 as
  // 0x00002710, and the effect's name as stored in the file, since the registry cannot supply it.
  for (const auto& r : rows) {
    ClassRegistryC registry;
    register_model_classes(&registry);
    auto scene = new_scene();
    scene->add_layer(abc_layer(scene.get(), "L"));
    scene->add_layer(abc_layer(scene.get(), "M"));
    Bytes bytes = saved(scene.get());
    // Patch the stored class ID of the second effect of the first layer.
    const uint8_t b_id[8] = {0x00, 0x71, 0, 0, 1, 0, 0, 0};
    // The search stops at the first match, which lies in the layer saved first; the second layer
    // keeps its own B.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(b_id), std::end(b_id));
    ASSERT_NE(at, bytes.end());
    uint32_t words[2] = {r.id.first(), r.id.second()};
    std::memcpy(&*at, words, 8);

    int before = live_effects;
    {
      // The inner scope ends the loaded scene before the effects are counted again.
      auto loaded = new_scene();
      RegistryReader reader(bytes, &registry);
      ASSERT_EQ(loaded->load(&reader.loader), 0);
      ASSERT_EQ(loaded->get_layer_count(), 2);
      // C is read and kept, B fails, and A is not read any more, hence 1.
      ASSERT_EQ(loaded->get_layer(0)->get_effect_count(), 1);
      EXPECT_EQ(loaded->get_layer(0)->get_effect(0)->get_class_id(), ClassIdC(0x7100, 2));
      // A full second layer shows that the rest of the broken one was skipped and reading went on
      // at the right place.
      EXPECT_EQ(loaded->get_layer(1)->get_effect_count(), 3);
      ASSERT_EQ(reader.loader.get_message_count(), 1);
      EXPECT_STREQ(reader.loader.get_message(0), r.message);
    }
    EXPECT_EQ(live_effects, before);
  }
}

TEST(SceneC, CopyTakesEverythingRestoreShares) {
  auto scene = new_scene();
  scene->set_tempo(90, 3, 5, 7);
  scene->set_length(777);
  scene->set_layout_size(320, 200);
  scene->set_marker(5, "m");
  scene->add_layer(abc_layer(scene.get(), "L"));
  // Taken after the original's three effects exist, so only the effects of copies show up as a
  // difference.
  int effects = live_effects;

  // A duplicate is independent: it gets its own layer, time segment and three effects, each with
  // its parent set to the new owner.
  Released<SceneC> copy(static_cast<SceneC*>(scene->duplicate()));
  EXPECT_EQ(copy->get_length(), 777);
  EXPECT_EQ(copy->get_layout_width(), 320);
  EXPECT_EQ(copy->get_layout_height(), 200);
  EXPECT_EQ(copy->get_bpm(), 90);
  EXPECT_EQ(copy->get_d(), 7);
  EXPECT_EQ(copy->markers().size(), 1u);
  ASSERT_EQ(copy->get_layer_count(), 1);
  LayerC* layer = copy->get_layer(0);
  EXPECT_NE(layer, scene->get_layer(0));
  EXPECT_EQ(layer->get_parent(), copy.get());
  EXPECT_NE(layer->get_time_segment(), scene->get_layer(0)->get_time_segment());
  EXPECT_EQ(layer->get_time_segment()->get_key_count(), 2);
  EXPECT_EQ(live_effects, effects + 3);
  EXPECT_EQ(layer->get_effect(0)->get_parent(), layer);

  {
    // A clone refers to the same layer objects as the original, and a layer's clone to the same
    // effects and time segment. It creates no effects and must not take any away when it goes.
    Released<SceneC> snapshot(static_cast<SceneC*>(scene->clone()));
    EXPECT_EQ(snapshot->get_layer(0), scene->get_layer(0));
    EXPECT_EQ(snapshot->get_length(), 777);
    Released<LayerC> layer_snapshot(static_cast<LayerC*>(scene->get_layer(0)->clone()));
    EXPECT_EQ(layer_snapshot->get_effect(2), scene->get_layer(0)->get_effect(2));
    EXPECT_EQ(layer_snapshot->get_time_segment(), scene->get_layer(0)->get_time_segment());
  }
  // Snapshots released nothing.
  EXPECT_EQ(live_effects, effects + 3);
  // Dropping the duplicate ends its own three effects and leaves those of the original.
  copy.reset();
  EXPECT_EQ(live_effects, effects);
}

TEST(SceneC, InitializeEffectsCountsLayers) {
  auto scene = new_scene();
  scene->add_layer(abc_layer(scene.get(), "L"));
  scene->add_layer(new LayerC(scene.get()));
  TimeContextC tc(120, 4, 2);
  // The result counts both layers, though the second has no effects.
  EXPECT_EQ(scene->initialize_effects(1, nullptr, &tc), 2);
}

TEST(LayerC, AddEffectRecordsAndInsertsFirst) {
  // A layer can live without a scene; the cast gives the null pointer the type that the
  // constructor expects.
  Released<LayerC> layer(new LayerC(static_cast<SceneC*>(nullptr)));
  RecordingUndo undo;
  layer->set_undo(&undo);
  EffectC* a = static_cast<EffectC*>(effect_a.create());
  EffectC* b = static_cast<EffectC*>(effect_b.create());
  layer->add_effect(a);
  layer->add_effect(b);
  // Null is ignored: it adds no effect and records no change.
  layer->add_effect(nullptr);
  ASSERT_EQ(layer->get_effect_count(), 2);
  EXPECT_EQ(layer->get_effect(0), b);
  EXPECT_EQ(layer->get_effect(1), a);
  EXPECT_EQ(a->get_parent(), layer.get());
  ASSERT_EQ(undo.changes.size(), 2u);
  // Changes are recorded in call order, so b comes last here although it is first in the layer.
  EXPECT_EQ(undo.changes[1], std::make_pair(static_cast<EditableC*>(b), kUndoAdded));
  // The recorder is declared after the layer and destroyed before it, so the layer must let go of
  // it first.
  layer->set_undo(nullptr);
}

}  // namespace
