// The scene player's "Transform" and "Attributes" groups: their parameter
// tables, and their chunks written in order and read in any order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/sceneplayer/player_gizmos.h"
#include "tests/engine/composition_support.h"
#include "tests/support/released.h"

namespace {

using test_support::Bytes;
using test_support::Released;

// Literal rows of expected values are compared with a live gizmo by expect_table, which reads
// current values through value_of. The save test fixes the written order with chunk_ids, then
// passes the same bytes through shuffled and loads the result into a fresh gizmo, whose values
// must match. The last test loads shortened saves and accepts a small set of results. The tests
// share no state.
struct ParamRowS {
  int id;
  const char* name;
  int kind;
  std::vector<float> value;  // vector components, or an int's value
  int style;
  bool animatable;
  float increment;
};

// The type number picks the cast: 1 is an int, 3 a two-component vector, and other kinds give an
// empty list. The -1 start values match no expected row, so a get_value that writes nothing shows
// as a mismatch.
std::vector<float> value_of(ParamC* param) {
  if (param->get_type() == 1) {
    int v = -1;
    static_cast<ParamIntC*>(param)->get_value(0, &v);
    return {float(v)};
  }
  if (param->get_type() == 3) {
    Vector2C v(-1, -1);
    static_cast<ParamVector2C*>(param)->get_value(0, &v);
    return {v.x, v.y};
  }
  return {};
}

void expect_table(GizmoC* gizmo, const char* name, int id, const std::vector<ParamRowS>& rows) {
  SCOPED_TRACE(name);
  EXPECT_STREQ(gizmo->get_name(), name);
  EXPECT_EQ(gizmo->get_id(), id);
  // A failed ASSERT leaves only this helper, before the rows are walked; the calling test carries
  // on.
  ASSERT_EQ(gizmo->get_param_count(), int(rows.size()));
  // The row count serves as an id that no row uses: with two rows, get_param(2) must be null.
  EXPECT_EQ(gizmo->get_param(int(rows.size())), nullptr);
  for (const ParamRowS& row : rows) {
    ParamC* param = gizmo->get_param(row.id);
    ASSERT_NE(param, nullptr) << row.name;
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(param->get_name(), row.name);
    EXPECT_EQ(param->get_id(), row.id);
    EXPECT_EQ(param->get_type(), row.kind);
    EXPECT_EQ(param->get_style(), row.style);
    // Only the animatable bit is compared, so other flags may change without failing the table.
    EXPECT_EQ((param->get_flags() & kParamAnimatable) != 0, row.animatable);
    EXPECT_EQ(param->get_parent(), gizmo);
    // Kind 7 is the file parameter, which value_of cannot read; the empty value and zero increment
    // in its row are fillers.
    if (row.kind != 7) {
      EXPECT_EQ(param->get_increment(), row.increment);
      EXPECT_EQ(value_of(param), row.value);
    }
  }
}

TEST(PlayerGizmos, ParameterTables) {
  Released<KVOTransformGizmoC> transform(new KVOTransformGizmoC);
  expect_table(transform.get(), "Transform", 0,
               {{KVO_POSITION, "Position", 3, {0, 0}, 129, true, 0.1f}, {KVO_SCALE, "Scale", 3, {1, 1}, 33, true, 0.01f}});
  // Starting at -1 tells a range of zeros that was written from one that was never filled in.
  float min[2] = {-1, -1}, max[2] = {-1, -1};
  transform->get_param(KVO_POSITION)->get_range(min, max);
  EXPECT_EQ(std::vector<float>(min, min + 2), std::vector<float>({0, 0})) << "no clamping";

  Released<KVOAttributesGizmoC> attributes(new KVOAttributesGizmoC);
  expect_table(attributes.get(), "Attributes", 1,
               {{KVO_SIZE, "Size", 3, {320, 200}, 1, true, 1.0f},
                {KVO_CAMERA, "Camera", 1, {0}, 2, true, 1},
                {KVO_SCENE, "Scene", 7, {}, 8, false, 0},
                {KVO_OVERRIDE_STATE, "Override State", 1, {0}, 2, true, 1}});
  auto* camera = static_cast<ParamIntC*>(attributes->get_param(KVO_CAMERA));
  EXPECT_EQ(camera->get_min(), 0);
  // This is the range before a scene is chosen; the labels of a scene's cameras narrow it later.
  EXPECT_EQ(camera->get_max(), 65536);
  auto* scene = static_cast<ParamFileC*>(attributes->get_param(KVO_SCENE));
  EXPECT_EQ(scene->get_super_class_filter(), IMPORTABLE_SUPERCLASS_ID);
  EXPECT_EQ(scene->get_class_filter(), CLASS_KVO_SCENE_IMPORT);
  auto* override_state = static_cast<ParamIntC*>(attributes->get_param(KVO_OVERRIDE_STATE));
  EXPECT_EQ(override_state->get_min(), 0);
  EXPECT_EQ(override_state->get_max(), 1);
  ASSERT_EQ(override_state->get_label_count(), 2);
  EXPECT_STREQ(override_state->get_label_name(0), "No");
  EXPECT_STREQ(override_state->get_label_name(1), "Yes");

  // A fresh object of the class comes with its parameters; a snapshot without.
  Released<ParamGizmoC> fresh(attributes->create());
  EXPECT_EQ(fresh->get_param_count(), 4);
  Released<ParamGizmoC> snapshot(attributes->create_from(attributes.get()));
  EXPECT_EQ(snapshot->get_param_count(), 0);
}

// The top-level chunk ids and versions of a save, in order.
std::vector<uint32_t> chunk_ids(const Bytes& bytes) {
  test_support::WrappedReader reader(bytes);
  std::vector<uint32_t> ids;
  // The callback leaves the chunk's data unread, so the walk has to step over it to the next
  // header. Returning 0 lets the walk go on.
  for_each_chunk(&reader.loader, [&] {
    ids.push_back(reader.loader.get_chunk_id());
    EXPECT_EQ(reader.loader.get_chunk_version(), 1u);
    return 0;
  });
  return ids;
}

// The saved chunks of a gizmo, reordered and with a foreign chunk and a
// chunk of another version among them.
Bytes shuffled(const Bytes& bytes, uint32_t skipped_id) {
  test_support::WrappedReader reader(bytes);
  std::vector<test_support::ChunkS> chunks;
  for_each_chunk(&reader.loader, [&] {
    test_support::ChunkS c{reader.loader.get_chunk_id(), 1, Bytes(reader.loader.get_chunk_size())};
    reader.loader.read(c.data.data(), uint32_t(c.data.size()));
    chunks.push_back(c);
    return 0;
  });
  std::reverse(chunks.begin(), chunks.end());
  // Taken after the reversal, this copies the last chunk saved. Its data is well formed, so its id
  // alone is the reason to skip it.
  test_support::ChunkS other = chunks.front();
  other.id = skipped_id;
  chunks.insert(chunks.begin() + 1, other);
  // The id is one the real save uses too, so the version alone marks these five bytes as foreign.
  // A save of 1000, 2000, 4000, 7000, 5000 with 6000 as the skipped id becomes 2000 (version 2),
  // 5000, 6000, 7000, 4000, 2000, 1000.
  chunks.insert(chunks.begin(), {0x2000, 2, Bytes(5, 0xEE)});
  return test_support::wrapped_chunks(chunks);
}

TEST(PlayerGizmos, ChunksInOrderReadInAnyOrder) {
  Released<KVOAttributesGizmoC> attributes(new KVOAttributesGizmoC);
  attributes->set_name("Mine");
  const Vector2C size(640, 480);
  static_cast<ParamVector2C*>(attributes->get_param(KVO_SIZE))->set_value(0, &size);
  const int camera = 2, yes = 1;
  static_cast<ParamIntC*>(attributes->get_param(KVO_CAMERA))->set_value(0, &camera);
  static_cast<ParamIntC*>(attributes->get_param(KVO_OVERRIDE_STATE))->set_value(0, &yes);
  const Bytes bytes = test_support::saved(attributes.get());
  // The order is not numeric: 0x7000 comes before 0x5000. The id 0x6000 is unused, which is why it
  // can serve as the foreign chunk below.
  EXPECT_EQ(chunk_ids(bytes), (std::vector<uint32_t>{0x1000, 0x2000, 0x4000, 0x7000, 0x5000}));

  Released<KVOAttributesGizmoC> loaded(new KVOAttributesGizmoC);
  test_support::WrappedReader reader(shuffled(bytes, 0x6000));
  ASSERT_EQ(loaded->load(&reader.loader), 0);
  EXPECT_STREQ(loaded->get_name(), "Mine");
  EXPECT_EQ(value_of(loaded->get_param(KVO_SIZE)), (std::vector<float>{640, 480}));
  EXPECT_EQ(value_of(loaded->get_param(KVO_CAMERA)), std::vector<float>{2});
  EXPECT_EQ(value_of(loaded->get_param(KVO_OVERRIDE_STATE)), std::vector<float>{1});

  Released<KVOTransformGizmoC> transform(new KVOTransformGizmoC);
  const Vector2C position(12, -7);
  static_cast<ParamVector2C*>(transform->get_param(KVO_POSITION))->set_value(0, &position);
  const Bytes transform_bytes = test_support::saved(transform.get());
  EXPECT_EQ(chunk_ids(transform_bytes), (std::vector<uint32_t>{0x1000, 0x2000, 0x3000}));
  Released<KVOTransformGizmoC> transform_loaded(new KVOTransformGizmoC);
  test_support::WrappedReader transform_reader(shuffled(transform_bytes, 0x4000));
  ASSERT_EQ(transform_loaded->load(&transform_reader.loader), 0);
  EXPECT_EQ(value_of(transform_loaded->get_param(KVO_POSITION)), (std::vector<float>{12, -7}));
  // Scale kept its default before the save, so this shows that the extra chunks did not disturb
  // it.
  EXPECT_EQ(value_of(transform_loaded->get_param(KVO_SCALE)), (std::vector<float>{1, 1}));
}

TEST(PlayerGizmos, CutOrBadChunksFailCleanly) {
  Released<KVOAttributesGizmoC> attributes(new KVOAttributesGizmoC);
  const Bytes bytes = test_support::saved(attributes.get());
  // Offset of the wrapper's four-byte size field, which follows the magic and eight other bytes.
  constexpr size_t kWrapperSize = test_support::kMagicLength + 8;
  // The first cut keeps the magic and the whole 12-byte wrapper header, so the size field is there
  // to patch at each length.
  for (size_t cut = test_support::kMagicLength + 12; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
    // The size counts the wrapper's own header but not the magic, so the first cut gives 12.
    // Without this patch the wrapper would claim more bytes than remain, and the load would not be
    // testing a cut inside its chunks alone.
    const uint32_t fitted = uint32_t(cut - test_support::kMagicLength);
    std::memcpy(&part[kWrapperSize], &fitted, 4);
    Released<KVOAttributesGizmoC> loaded(new KVOAttributesGizmoC);
    test_support::WrappedReader reader(part);
    const int result = loaded->load(&reader.loader);
    // Zero is allowed because a cut that falls between two chunks can leave a shorter but whole
    // list.
    EXPECT_TRUE(result == 0 || result == 2 || result == 5) << cut << ": " << result;
    // Whatever the result, a load that stops early must leave the gizmo with its four parameters.
    EXPECT_EQ(loaded->get_param_count(), 4) << cut;
  }
  // A name that does not fit its buffer ends the load with 5.
  const Bytes long_name = test_support::wrapped_chunks(
      {{0x1000, 1, test_support::Record().string(std::string(256, 'x')).u32(0x40).bytes}});
  Released<KVOTransformGizmoC> transform(new KVOTransformGizmoC);
  test_support::WrappedReader reader(long_name);
  EXPECT_EQ(transform->load(&reader.loader), 5);
}

}  // namespace
