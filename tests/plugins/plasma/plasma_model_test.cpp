// The plasma effect as a composition object: descriptor, parameter table,
// chunk layout, save and load, snapshots, placement, hit test and the grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/classes/class_ids.h"
#include "engine/model/controller.h"
#include "plugins/plasma/plasma_effect.h"
#include "plugins/plasma/plasma_grid.h"
#include "tests/engine/param_support.h"

using namespace plasma;
using namespace test_support;

namespace {

Released<PlasmaEffectC> new_effect() { return Released<PlasmaEffectC>(PlasmaEffectC::make()); }

// Ids of the chunks directly inside the reader's current chunk.
std::vector<uint32_t> child_ids(FileLoaderC& loader) {
  // The walk only moves forward and uses up the children, so a test that wants another look needs
  // a new reader. Each child is closed before the next open, because opening while it is still
  // open would go down into it instead of on to its neighbour.
  std::vector<uint32_t> ids;
  while (loader.open_chunk() == 0) {
    ids.push_back(loader.get_chunk_id());
    loader.close_chunk();
  }
  return ids;
}

// Opens the child with that id inside the current chunk; false when none.
bool open_child(FileLoaderC& loader, uint32_t id) {
  while (loader.open_chunk() == 0) {
    // The match stays open, so a second call searches inside it: WrittenInTheirOrder calls twice
    // with 0x6000 to reach Attributes and then the Size chunk within it. A child passed over is
    // closed and not met again by the same reader.
    if (loader.get_chunk_id() == id) return true;
    loader.close_chunk();
  }
  return false;
}

void set2(ParamC* p, float x, float y, int time = 0) {
  Vector2C v(x, y);
  static_cast<ParamVector2C*>(p)->set_value(time, &v);
}
void set1(ParamC* p, float x, int time = 0) { static_cast<ParamFloatC*>(p)->set_value(time, &x); }

Vector2C get2(ParamC* p, int time = 0) {
  Vector2C v;
  static_cast<ParamVector2C*>(p)->get_value(time, &v);
  return v;
}
float get1(ParamC* p, int time = 0) {
  float v = 0;
  static_cast<ParamFloatC*>(p)->get_value(time, &v);
  return v;
}

}  // namespace

TEST(PlasmaDescriptor, AnswersItsTableRow) {
  PluginClass::ClassDescC* d = plasma_descriptor();
  EXPECT_EQ(d->class_type(), 1);
  EXPECT_EQ(d->class_id(), ClassIdC(0, 101));
  EXPECT_EQ(d->super_class_id(), SuperClassIdC(0x1000000));
  EXPECT_STREQ(d->name(), "Plasma");
  EXPECT_STREQ(d->description(), "Image warper plasma effect");
  EXPECT_STREQ(d->help_file(), "res://help.html");
  EXPECT_EQ(d->extension_count(), 0);
  EXPECT_EQ(d->extension(0), nullptr);
  ASSERT_EQ(d->required_device_count(), 1);
  EXPECT_EQ(*d->required_device(0), ClassIdC(0, 10000));

  Released<DataBlockC> made(d->create());
  ASSERT_NE(made, nullptr);
  auto* effect = static_cast<PlasmaEffectC*>(made.get());
  EXPECT_EQ(effect->get_class_id(), ClassIdC(0, 101));
  EXPECT_STREQ(effect->get_class_name(), "Plasma Effect");
  EXPECT_EQ(effect->get_super_class_id(), SuperClassIdC(0x1000000));
}

// One expected parameter. gizmo and index are positions, while id is a separate number that need
// not be unique in a gizmo: Size and Tile in Attributes both have 6. Which columns are compared
// depends on type: x and y for kinds 2 and 3 only, increment likewise, and the range for all but
// files. The range is compared in its first component.
struct ParamRowS {
  int gizmo, index;
  const char* name;
  int type, style, id;
  float x, y;  // default (y unused for one component)
  bool clamps;
  float min_x, max_x;
  float increment;
};

// Kinds: 1 int, 2 float, 3 two-vector, 5 colour, 7 file.
const ParamRowS kParamRows[] = {
    {0, 0, "Position", 3, 0x81, 1, 0, 0, false, 0, 0, 0.1f},
    {0, 1, "Pivot", 3, 0x301, 2, 0, 0, false, 0, 0, 0.1f},
    {0, 2, "Rotation", 2, 0x41, 3, 0, 0, false, 0, 0, 1.0f},
    {0, 3, "Scale", 3, 0x21, 4, 1, 1, false, 0, 0, 0.01f},
    {1, 0, "Size", 3, 1, 6, 320, 240, false, 0, 0, 1.0f},
    {1, 1, "Color", 5, 0x10, 5, 1, 1, true, 0, 1, 0},
    {1, 2, "Render mode", 1, 2, 7, 0, 0, true, 0, 2, 1.0f},
    {1, 3, "Tile", 3, 1, 6, 1, 1, false, 0, 0, 0.1f},
    {1, 4, "Image", 7, 8, 9, 0, 0, false, 0, 0, 0},
    {2, 0, "Amount", 2, 1, 1, 30, 0, true, 0, 100, 1.0f},
    {2, 1, "Center", 3, 0x501, 2, 0, 0, false, 0, 0, 0.1f},
    {2, 2, "Frequence", 2, 1, 3, 30, 0, true, 0, 100, 1.0f},
    {2, 3, "Speed", 2, 1, 4, 30, 0, true, -100, 100, 1.0f},
    {3, 0, "Amount", 3, 1, 1, 30, 30, true, 0, 100, 1.0f},
    {3, 1, "Center", 3, 0x501, 2, 0, 0, false, 0, 0, 0.1f},
    {3, 2, "Frequence", 3, 1, 3, 30, 30, true, 0, 100, 1.0f},
    {3, 3, "Speed", 3, 1, 4, 30, 30, true, -100, 100, 1.0f},
    {4, 0, "Amount", 2, 1, 1, 30, 0, true, 0, 100, 1.0f},
    {4, 1, "Center", 3, 0x501, 2, 0, 0, false, 0, 0, 0.1f},
    {4, 2, "Speed", 3, 1, 4, 30, 30, true, -100, 100, 1.0f},
};

// Checks the gizmos first, then each row of kParamRows against the parameter at its position. The
// counts 4, 5, 4, 4 and 3 add up to the 20 rows, so a parameter added to the effect needs both a
// new count and a new row.
TEST(PlasmaParameters, GizmosHoldTheTableInOrder) {
  auto effect = new_effect();
  ASSERT_NE(effect, nullptr);
  const char* names[] = {"Transform", "Attributes", "Ripple", "Warp", "Rotation"};
  const int counts[] = {4, 5, 4, 4, 3};
  ASSERT_EQ(effect->get_gizmo_count(), 5);
  for (int g = 0; g < 5; ++g) {
    GizmoC* gizmo = effect->get_gizmo(g);
    ASSERT_NE(gizmo, nullptr);
    EXPECT_STREQ(gizmo->get_name(), names[g]);
    EXPECT_EQ(gizmo->get_param_count(), counts[g]);
    EXPECT_EQ(gizmo->get_id(), 0);
    EXPECT_EQ(gizmo->get_parent(), nullptr);
    // The valid indexes end at the count minus one, so the count itself is the first index past
    // the end. It must give null just as -1 does.
    EXPECT_EQ(gizmo->get_param(counts[g]), nullptr);
    EXPECT_EQ(gizmo->get_param(-1), nullptr);
  }
  EXPECT_EQ(effect->get_gizmo(5), nullptr);
  EXPECT_EQ(effect->get_gizmo(-1), nullptr);

  for (const ParamRowS& row : kParamRows) {
    SCOPED_TRACE(std::string(names[row.gizmo]) + " / " + row.name);
    GizmoC* gizmo = effect->get_gizmo(row.gizmo);
    ParamC* p = gizmo->get_param(row.index);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->get_name(), row.name);
    EXPECT_EQ(p->get_type(), row.type);
    EXPECT_EQ(p->get_style(), row.style);
    EXPECT_EQ(p->get_id(), row.id);
    EXPECT_EQ(p->get_parent(), gizmo);
    EXPECT_TRUE(p->get_flags() & kParamAnimatable);
    // There is room for four floats because a colour has four components. Rows that do not clamp
    // expect a range of 0 to 0, which is also what the arrays start with.
    float min[4] = {}, max[4] = {};
    if (row.type != 7) {
      EXPECT_EQ(p->get_range(min, max), row.clamps);
      EXPECT_FLOAT_EQ(min[0], row.min_x);
      EXPECT_FLOAT_EQ(max[0], row.max_x);
    }
    if (row.type == 2 || row.type == 3) {
      EXPECT_FLOAT_EQ(p->get_increment(), row.increment);
    }
    if (row.type == 2) {
      EXPECT_FLOAT_EQ(get1(p), row.x);
    }
    if (row.type == 3) {
      EXPECT_FLOAT_EQ(get2(p).x, row.x);
      EXPECT_FLOAT_EQ(get2(p).y, row.y);
    }
  }

  AttributesGizmoC* a = effect->attributes_gizmo();
  ColorC colour(0, 0, 0, 0);
  a->color()->get_value(0, &colour);
  // The colour starts at zero, so a getter that wrote nothing would give 0. As long as no
  // component exceeds 1, a sum of 4 means that all four are 1, opaque white.
  EXPECT_EQ(colour.r + colour.g + colour.b + colour.a, 4.0f);
  ParamIntC* mode = a->render_mode();
  ASSERT_EQ(mode->get_label_count(), 3);
  const char* labels[] = {"Normal", "Add", "Mult"};
  for (int i = 0; i < 3; ++i) {
    // Each label's value equals its position, so the order of the labels is tied to the stored
    // mode numbers: moving a label would change what saved compositions select.
    EXPECT_EQ(mode->get_label_value(i), i);
    EXPECT_STREQ(mode->get_label_name(i), labels[i]);
  }
  EXPECT_EQ(a->image()->get_super_class_filter(), SuperClassIdC(0x2000001));
  // A class filter of (0, 0) does not narrow the choice: the next test sets an image of class (5,
  // 5) and it is accepted.
  EXPECT_EQ(a->image()->get_class_filter(), ClassIdC(0, 0));
  EXPECT_EQ(a->image()->get_file(0), nullptr);
}

TEST(PlasmaParameters, ToolParamsAndDefaultFile) {
  auto effect = new_effect();
  TransformGizmoC* t = effect->transform_gizmo();
  // The tool numbers do not follow the parameter order: pivot is parameter 1 of the gizmo but tool
  // 4. The numbers just outside 1 to 4 give no parameter.
  const std::pair<int, ParamC*> tools[] = {{0, nullptr}, {1, t->position()}, {2, t->rotation()},
                                           {3, t->scale()}, {4, t->pivot()}, {5, nullptr}};
  for (auto [tool, param] : tools) EXPECT_EQ(effect->get_tool_param(tool), param) << tool;

  FileTable files;
  FileHandleC* image = files.add(new TestImage(ClassIdC(5, 5), "a.png", -1));
  FileHandleC* plain = files.add(new TestImportable(ClassIdC(6, 6), "a.kvo", 100));
  RecordingUndo undo;
  effect->set_undo(&undo);
  effect->set_default_file(0, image);
  EXPECT_EQ(effect->attributes_gizmo()->image()->get_file(0), image);
  EXPECT_EQ(undo.snapshots.size(), 1u);  // the parameter's state before the change
  // The effect's undo reaches the parameter only for the length of the call. Left attached, it
  // would go on recording later changes made directly on the parameter.
  EXPECT_EQ(effect->attributes_gizmo()->image()->get_undo(), nullptr);
  // undo is declared after effect and is therefore destroyed before it, so the effect must let go
  // of the pointer here.
  effect->set_undo(nullptr);
  // Only texture importables pass the filter.
  effect->set_default_file(0, plain);
  // The slot held an image from the call above, so null shows that a refused file clears the slot
  // and does not leave the earlier image in place.
  EXPECT_EQ(effect->attributes_gizmo()->image()->get_file(0), nullptr);
}

// Pins the order of chunks on two levels, the effect's children and each gizmo's children. Ids
// have meaning only within their parent: 0x6000 is Attributes at the top and Size inside
// Attributes. Neither list is sorted by id, so writing the chunks in numeric order would change
// the file. Each gizmo has one chunk more than it has parameters, for example five for the four of
// Transform.
TEST(PlasmaChunks, WrittenInTheirOrder) {
  auto effect = new_effect();
  Bytes bytes = saved(effect.get());
  struct NestS {
    uint32_t gizmo_chunk;
    std::vector<uint32_t> ids;
  };
  const NestS nests[] = {
      {0x2000, {0x1000, 0x2000, 0x3000, 0x4000, 0x5000}},
      {0x6000, {0x1000, 0x2000, 0x4000, 0x3000, 0x5000, 0x6000}},
      {0x3000, {0x1000, 0x2000, 0x3000, 0x4000, 0x5000}},
      {0x4000, {0x1000, 0x2000, 0x3000, 0x4000, 0x5000}},
      {0x5000, {0x1000, 0x2000, 0x3000, 0x4000}},
  };
  {
    WrappedReader r(bytes);
    EXPECT_EQ(child_ids(r.loader), (std::vector<uint32_t>{0x1000, 0x2000, 0x6000, 0x3000, 0x4000, 0x5000}));
  }
  for (const NestS& nest : nests) {
    // A new reader for each gizmo, since the search for one chunk consumes those before it and
    // child_ids consumes what is inside.
    WrappedReader r(bytes);
    ASSERT_TRUE(open_child(r.loader, nest.gizmo_chunk));
    EXPECT_EQ(r.loader.get_chunk_version(), 1u);
    EXPECT_EQ(child_ids(r.loader), nest.ids) << std::hex << nest.gizmo_chunk;
  }
  // The Attributes gizmo's Size chunk holds the two-vector's own data: its
  // bytes equal the parameter saved alone.
  WrappedReader r(bytes);
  ASSERT_TRUE(open_child(r.loader, 0x6000));
  ASSERT_TRUE(open_child(r.loader, 0x6000));
  Bytes alone = saved(effect->attributes_gizmo()->size());
  // A parameter saved alone sits in a wrapper chunk behind the magic. Taking off the magic and the
  // 12 bytes of the wrapper's header leaves the length of the parameter's own data.
  EXPECT_EQ(r.loader.get_chunk_size(), alone.size() - kMagicLength - 12);
}

TEST(PlasmaChunks, SaveLoadSaveGivesTheSameBytes) {
  FileTable files;
  // Takes the first place in the table, so that the image used below has index 1. A link that lost
  // its index and fell back to 0 would then find the wrong file.
  files.add(new TestImage(ClassIdC(5, 5), "other.png", -1));
  FileHandleC* image = files.add(new TestImage(ClassIdC(5, 5), "a.png", -1));

  auto effect = new_effect();
  effect->set_name("swirl");
  TransformGizmoC* t = effect->transform_gizmo();
  set2(t->position(), 320, 240);
  set2(t->pivot(), 5, -5);
  // Marked as animated before the two values are set at times 0 and 256; the read at time 128
  // further down needs both of them.
  t->rotation()->add_flags(kParamAnimated);
  set1(t->rotation(), 10, 0);
  set1(t->rotation(), 80, 256);
  set2(t->scale(), 2, 0.5f);
  AttributesGizmoC* a = effect->attributes_gizmo();
  set2(a->size(), 100, 50);
  ColorC colour(1, 0.5f, 0.25f, 0.75f);
  a->color()->set_value(0, &colour);
  int mode = RENDER_MULT;
  a->render_mode()->set_value(0, &mode);
  set2(a->tile(), 1, 2);
  a->image()->set_file(0, image);
  a->image()->set_time_offset(0, 40);
  set1(effect->ripple_gizmo()->amount(), 12);
  set2(effect->warp_gizmo()->center(), 7, 8);
  set2(effect->rotation_gizmo()->speed(), -20, 40);
  effect->rotation_gizmo()->set_name("Sway");

  int code = -1;
  Bytes first = saved(effect.get(), &code);
  ASSERT_EQ(code, 0);

  auto loaded = new_effect();
  {
    WrappedReader r(first);
    ASSERT_EQ(loaded->load(&r.loader), 0);
    // Loading alone does not yield the file handle: the link is stored as an index, which patch
    // turns into a handle through the same loader. It therefore runs after load, while the loader
    // still exists, and before anything asks for the file.
    EXPECT_EQ(files.patch(&r.loader), 0);
  }
  // Equal bytes would also result if a value were neither written nor read, so the lines that
  // follow read some of the values back as well.
  EXPECT_EQ(saved(loaded.get()), first);
  EXPECT_STREQ(loaded->get_name(), "swirl");
  EXPECT_STREQ(loaded->rotation_gizmo()->get_name(), "Sway");
  // Halfway between the keys 10 at time 0 and 80 at time 256: 10 + 70 * 128 / 256 = 45.
  EXPECT_FLOAT_EQ(get1(loaded->transform_gizmo()->rotation(), 128), 45.0f);
  EXPECT_EQ(loaded->attributes_gizmo()->image()->get_file(0), image);
  int loaded_mode = -1;
  loaded->attributes_gizmo()->render_mode()->get_value(0, &loaded_mode);
  EXPECT_EQ(loaded_mode, RENDER_MULT);
}

TEST(PlasmaChunks, UnknownChunksAndVersionsAreSkipped) {
  auto effect = new_effect();
  // A Size parameter saved with the value (9, 9), inside an Attributes chunk
  // of version 2 (skipped) and one of version 1 (read).
  auto source = new_effect();
  set2(source->attributes_gizmo()->size(), 9, 9);
  Bytes ok = saved(source.get());
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5};
  Bytes mixed = wrapped([&](FileSaverC& saver) {
    saver.begin_chunk(0x7777, 1);
    saver.write(junk.data(), uint32_t(junk.size()));
    saver.end_chunk();
    // A known id with a version the loader does not know. Its five bytes are too few for even one
    // 12-byte chunk header, so the loader has to pass over the chunk by its version without
    // looking for children in it.
    saver.begin_chunk(0x6000, 2);
    saver.write(junk.data(), uint32_t(junk.size()));
    saver.end_chunk();
  });
  {
    WrappedReader r(mixed);
    EXPECT_EQ(effect->load(&r.loader), 0);
  }
  // 320 is the default width, so neither of the two chunks touched the parameter.
  EXPECT_FLOAT_EQ(get2(effect->attributes_gizmo()->size()).x, 320);
  {
    WrappedReader r(ok);
    EXPECT_EQ(effect->load(&r.loader), 0);
  }
  EXPECT_FLOAT_EQ(get2(effect->attributes_gizmo()->size()).x, 9);
}

TEST(PlasmaChunks, TruncatedDataEndsTheLoadWithoutHarm) {
  auto source = new_effect();
  set1(source->ripple_gizmo()->speed(), -40);
  Bytes bytes = saved(source.get());
  // Starts with a wrapper that has a header and no children, and stops before the whole file.
  // Steps of 3 fall at changing places within four-byte fields, so cuts land inside values as well
  // as between them.
  for (size_t cut = kMagicLength + 12; cut < bytes.size(); cut += 3) {
    Bytes part(bytes.begin(), bytes.begin() + long(cut));
    // The wrapper ends where the data ends, so the cut falls inside its children.
    const uint32_t wrapper_size = uint32_t(part.size() - kMagicLength);
    // The wrapper's size field lies 8 bytes into its header and counts the header too: for the
    // shortest cut it is 12. With the old size left in place, the wrapper would claim more bytes
    // than the block has.
    std::memcpy(part.data() + kMagicLength + 8, &wrapper_size, 4);
    // Exactly as long as the data, so a read past the end also leaves the allocation, where a
    // memory checker can notice it. The block is declared before the loader and so outlives it.
    std::unique_ptr<uint8_t[]> block(new uint8_t[part.size()]);
    std::memcpy(block.get(), part.data(), part.size());
    MemoryLoaderC loader(nullptr);
    ASSERT_EQ(loader.open_memory(block.get(), int64_t(part.size()), kMagic, kMagicLength), 0);
    ASSERT_EQ(loader.open_chunk(), 0);
    auto effect = new_effect();
    const int code = effect->load(&loader);
    // Success is allowed, because a cut between two children leaves a shorter file that is still
    // well formed.
    EXPECT_NE(code, 1) << cut;
    // Still whole: every gizmo and parameter is there and answers.
    for (int g = 0; g < effect->get_gizmo_count(); ++g)
      for (int i = 0; i < effect->get_gizmo(g)->get_param_count(); ++i)
        ASSERT_NE(effect->get_gizmo(g)->get_param(i), nullptr);
  }
}

// Two kinds of copy with different ownership. A clone is a snapshot that points to the original's
// gizmos and must not release them; a duplicate has gizmos and parameters of its own. The
// snapshots are declared after the effect, so they are destroyed before the gizmos they share.
TEST(PlasmaSnapshots, CloneSharesAndDuplicateOwns) {
  auto effect = new_effect();
  set1(effect->ripple_gizmo()->amount(), 55);
  {
    Released<EditableC> clone(effect->clone());
    auto* c = static_cast<PlasmaEffectC*>(clone.get());
    for (int g = 0; g < 5; ++g) EXPECT_EQ(c->get_gizmo(g), effect->get_gizmo(g));
  }
  // The clone is gone and released nothing of the original.
  EXPECT_FLOAT_EQ(get1(effect->ripple_gizmo()->amount()), 55);

  Released<EditableC> copy(effect->duplicate());
  auto* d = static_cast<PlasmaEffectC*>(copy.get());
  ASSERT_NE(d, nullptr);
  for (int g = 0; g < 5; ++g) {
    EXPECT_NE(d->get_gizmo(g), effect->get_gizmo(g));
    for (int i = 0; i < d->get_gizmo(g)->get_param_count(); ++i) {
      EXPECT_NE(d->get_gizmo(g)->get_param(i), effect->get_gizmo(g)->get_param(i));
      // The parent must be the copy's gizmo. A pointer kept from the original would lead back into
      // the other effect, and would dangle once that effect was gone.
      EXPECT_EQ(d->get_gizmo(g)->get_param(i)->get_parent(), d->get_gizmo(g));
    }
  }
  set1(d->ripple_gizmo()->amount(), 5);
  EXPECT_FLOAT_EQ(get1(effect->ripple_gizmo()->amount()), 55);
  EXPECT_EQ(saved(d->transform_gizmo()), saved(effect->transform_gizmo()));

  // A deep copy into a snapshot leaves it owning its own gizmos; undoing
  // onto the original from its snapshot keeps the original's.
  Released<EditableC> snapshot(effect->clone());
  // The snapshot begins by sharing the effect's gizmos and ends up owning copies of d's, so what
  // it has to release changes during this call.
  snapshot->copy(d);
  EXPECT_NE(static_cast<PlasmaEffectC*>(snapshot.get())->get_gizmo(2), effect->get_gizmo(2));
  Released<EditableC> before(effect->clone());
  GizmoC* ripple = effect->get_gizmo(2);
  // before holds the very gizmo pointers that effect owns. A restore that released the old gizmos
  // before taking over the new ones would be left with freed objects.
  effect->restore(before.get());
  EXPECT_EQ(effect->get_gizmo(2), ripple);
}

TEST(PlasmaSnapshots, SnapshotWithoutGizmosIsHarmless) {
  auto effect = new_effect();
  // create_from gives an effect without any gizmos, so each method called below has to cope with
  // null gizmos. Loading still returns 0, although the file's gizmo chunks have nowhere to go.
  Released<EditableC> bare(effect->create_from(effect.get()));
  auto* b = static_cast<PlasmaEffectC*>(bare.get());
  EXPECT_EQ(b->get_gizmo(0), nullptr);
  EXPECT_EQ(b->get_tool_param(1), nullptr);
  b->set_default_file(0, nullptr);
  EXPECT_EQ(b->render(0, nullptr, nullptr), 0);
  EXPECT_FALSE(b->hit_test(Vector2C(0, 0)));
  Bytes bytes = saved(b);
  WrappedReader r(saved(effect.get()));
  EXPECT_EQ(b->load(&r.loader), 0);
}

// One placement and the corners expected from it, in the order (-w/2, -h/2), (w/2, -h/2), (w/2,
// h/2), (-w/2, h/2) before the transform.
struct PlacementS {
  const char* what;
  Vector2C position, pivot, scale, size;
  float degrees;
  Vector2C corners[4];
};

// The order is pivot, rotation, scale, position. In the last case corner 0 starts at (-10, -5),
// turns to (5, -10), scales to (10, -30) and moves to (11, -28). Scaling before the turn would
// give (16, -18), which is why that case has unequal scales.
TEST(PlasmaPlacement, CornersAndBoundsFollowTheTransform) {
  const PlacementS cases[] = {
      {"defaults", {0, 0}, {0, 0}, {1, 1}, {320, 240}, 0,
       {{-160, -120}, {160, -120}, {160, 120}, {-160, 120}}},
      {"centred", {320, 240}, {0, 0}, {1, 1}, {320, 240}, 0,
       {{160, 120}, {480, 120}, {480, 360}, {160, 360}}},
      {"scaled then moved", {100, 50}, {0, 0}, {2, 1}, {640, 480}, 0,
       {{-540, -190}, {740, -190}, {740, 290}, {-540, 290}}},
      // Pivot first, then the turn: (-160, -120) + (10, 0) turned by 90 degrees.
      {"pivot then rotation", {0, 0}, {10, 0}, {1, 1}, {320, 240}, 90,
       {{120, -150}, {120, 170}, {-120, 170}, {-120, -150}}},
      {"rotation then scale", {1, 2}, {0, 0}, {2, 3}, {20, 10}, 90,
       {{11, -28}, {11, 32}, {-9, 32}, {-9, -28}}},
  };
  for (const PlacementS& c : cases) {
    SCOPED_TRACE(c.what);
    auto effect = new_effect();
    TransformGizmoC* t = effect->transform_gizmo();
    set2(t->position(), c.position.x, c.position.y);
    set2(t->pivot(), c.pivot.x, c.pivot.y);
    set2(t->scale(), c.scale.x, c.scale.y);
    set1(t->rotation(), c.degrees);
    set2(effect->attributes_gizmo()->size(), c.size.x, c.size.y);
    EXPECT_EQ(effect->render(0, nullptr, nullptr), 0);  // no device: placed, not drawn
    // The expected box is built from the table's corners, not from the effect's, so an error in
    // the corners cannot hide one in the box.
    Vector2C lo = c.corners[0], hi = c.corners[0];
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(effect->corner_points()[i].x, c.corners[i].x, 1e-3) << i;
      EXPECT_NEAR(effect->corner_points()[i].y, c.corners[i].y, 1e-3) << i;
      lo = Vector2C(std::min(lo.x, c.corners[i].x), std::min(lo.y, c.corners[i].y));
      hi = Vector2C(std::max(hi.x, c.corners[i].x), std::max(hi.y, c.corners[i].y));
    }
    RectC box = effect->get_bbox();
    EXPECT_NEAR(box.min.x, lo.x, 1e-3);
    EXPECT_NEAR(box.min.y, lo.y, 1e-3);
    EXPECT_NEAR(box.max.x, hi.x, 1e-3);
    EXPECT_NEAR(box.max.y, hi.y, 1e-3);
    // The stored transform maps a local point as the corners were mapped.
    Vector2C mapped = *effect->get_corners() * Vector2C(-c.size.x / 2, -c.size.y / 2);
    // get_corners returns the transform, not points. It includes the pivot, so the local corner
    // goes in as plain minus half the size.
    EXPECT_NEAR(mapped.x, c.corners[0].x, 1e-3);
    EXPECT_NEAR(mapped.y, c.corners[0].y, 1e-3);
  }
}

TEST(PlasmaPlacement, HitTestInsideTheQuadrilateral) {
  auto effect = new_effect();
  set1(effect->transform_gizmo()->rotation(), 45);
  set2(effect->attributes_gizmo()->size(), 100, 100);
  effect->render(0, nullptr, nullptr);
  // A diamond with its tips at distance 70.7 along the axes.
  const std::pair<Vector2C, bool> points[] = {
      {{0, 0}, true},    {{60, 0}, true},   {{0, -60}, true}, {{45, 45}, false},
      {{-45, -45}, false}, {{75, 0}, false}, {{30, 30}, true}, {{0, 80}, false},
  };
  // The diamond holds the points with |x| + |y| below 70.7. (45, 45) gives 90 and is outside
  // although the bounding box contains it; (60, 0) is inside although the unturned square ends at
  // 50. A test against either box would fail here.
  for (auto [p, inside] : points) EXPECT_EQ(effect->hit_test(p), inside) << p.x << "," << p.y;

  // A quad without area holds no point.
  set2(effect->transform_gizmo()->scale(), 0, 0);
  // hit_test works on the corners of the last render, so the new scale counts only after this
  // call. All four corners then lie on the origin, and even that point must be refused.
  effect->render(0, nullptr, nullptr);
  EXPECT_FALSE(effect->hit_test(Vector2C(0, 0)));
}

// Render reads the parameters into frame_values in the units of the grid formula. Amounts and
// speeds are divided by 100, except the rotation amount, which is divided by 10 (30 becomes 3).
// The ripple frequency is kept as it is, while the warp frequencies are divided by 4 (40 becomes
// 10).
TEST(PlasmaFrameValues, ReadAndScaledAsDrawingUsesThem) {
  auto effect = new_effect();
  set2(effect->ripple_gizmo()->center(), 32, -24);
  set2(effect->warp_gizmo()->frequency(), 40, 8);
  set2(effect->rotation_gizmo()->speed(), -50, 20);
  effect->render(0, nullptr, nullptr);
  const DistortionS& d = effect->frame_values().distortion;
  EXPECT_FLOAT_EQ(d.ripple_amount, 0.3f);
  EXPECT_FLOAT_EQ(d.ripple_frequency, 30);
  EXPECT_FLOAT_EQ(d.ripple_speed, 0.3f);
  // Centres go from pixels around the quad's middle to fractions of its size: 32 / 320 + 0.5 = 0.6
  // and -24 / 240 + 0.5 = 0.4. A centre of 0 thus becomes 0.5.
  EXPECT_FLOAT_EQ(d.ripple_cx, 0.6f);
  EXPECT_FLOAT_EQ(d.ripple_cy, 0.4f);
  EXPECT_FLOAT_EQ(d.warp_ax, 0.3f);
  EXPECT_FLOAT_EQ(d.warp_fx, 10);
  EXPECT_FLOAT_EQ(d.warp_fy, 2);
  EXPECT_FLOAT_EQ(d.warp_sy, 0.3f);
  EXPECT_FLOAT_EQ(d.rotation_amount, 3);
  EXPECT_FLOAT_EQ(d.rotation_sx, -0.5f);
  EXPECT_FLOAT_EQ(d.rotation_sy, 0.2f);
  EXPECT_FLOAT_EQ(d.warp_cx, 0.5f);

  // A size of 0 keeps the centres in the middle instead of dividing by it.
  set2(effect->attributes_gizmo()->size(), 0, 0);
  effect->render(0, nullptr, nullptr);
  EXPECT_FLOAT_EQ(effect->frame_values().distortion.ripple_cx, 0.5f);
}

// The grid against the formula written out in double precision.
void expect_grid_matches(const DistortionS& d, int t) {
  GridS grid;
  compute_grid(d, t, &grid);
  const double T = t / 128.0;
  // c and s come from different angles, one driven by rotation_sx and the other by rotation_sy.
  // With unequal speeds the pair is no pure rotation and also stretches the image, so the two
  // cannot be merged into one angle. At time 0 they are 1 and 0.
  const double c = std::cos(d.rotation_amount * std::sin(0.1 * T * d.rotation_sx));
  const double s = std::sin(d.rotation_amount * std::sin(0.1 * T * d.rotation_sy));
  for (int j = 0; j < kGridRows; j += 5) {
    for (int i = 0; i < kGridColumns; i += 4) {
      const double x = i / 40.0, y = j / 30.0;
      const double dx = x - d.rotation_cx, dy = y - d.rotation_cy;
      const double rx = dx * c - dy * s + d.rotation_cx, ry = dx * s + dy * c + d.rotation_cy;
      const double ux = (rx - d.warp_cx) * (1 + d.warp_ax * std::sin(ry * d.warp_fx + T * d.warp_sx)) + d.warp_cx;
      // Uses ux, which is already warped, where the line above uses the unwarped ry. Swapping the
      // two steps would give another picture.
      const double uy = (ry - d.warp_cy) * (1 + d.warp_ay * std::sin(ux * d.warp_fy + T * d.warp_sy)) + d.warp_cy;
      // The distance is measured from the undistorted x and y, not from the warped point. The
      // factor then scales the texture coordinates from the texture's origin, not from the
      // ripple's centre, and tiling comes last.
      const double k = 1 + d.ripple_amount * std::sin(std::hypot(x - d.ripple_cx, y - d.ripple_cy) * d.ripple_frequency +
                                                      T * d.ripple_speed);
      EXPECT_NEAR(grid.uv[j][i][0], ux * k * d.tile_x, 2e-4) << i << "," << j << " t " << t;
      EXPECT_NEAR(grid.uv[j][i][1], uy * k * d.tile_y, 2e-4) << i << "," << j << " t " << t;
    }
  }
}

TEST(PlasmaGrid, FollowsTheDistortionFormula) {
  auto effect = new_effect();
  // frame_values is filled by render, so one must run before the values are copied.
  effect->render(0, nullptr, nullptr);
  const DistortionS defaults = effect->frame_values().distortion;
  // Moves one centre of each distortion off the middle and tiles only one axis, so that mixed-up
  // centres or axes show. With the defaults all the centres are 0.5 and such a mix-up would go
  // unseen.
  DistortionS busy = defaults;
  busy.ripple_cx = 0.2f;
  busy.warp_cy = 0.7f;
  busy.rotation_cx = 0.9f;
  busy.tile_x = 3;
  for (int t : {0, 1, 77, 1000, 123457}) {
    expect_grid_matches(defaults, t);
    expect_grid_matches(busy, t);
  }
}

TEST(PlasmaGrid, AmountsZeroShowTheImageUnchanged) {
  // Relies on the defaults of DistortionS: all amounts 0 and tile_x 1. The late time 5000 shows
  // that without amounts the phase has no effect.
  DistortionS still;
  still.tile_y = 2;
  GridS grid;
  compute_grid(still, 5000, &grid);
  for (int j = 0; j < kGridRows; ++j)
    for (int i = 0; i < kGridColumns; ++i) {
      EXPECT_FLOAT_EQ(grid.uv[j][i][0], i / 40.0f);
      // Tiling multiplies the coordinate, so row 15 is at 2 * 0.5 = 1, where the second copy of
      // the image begins.
      EXPECT_FLOAT_EQ(grid.uv[j][i][1], 2 * (j / 30.0f));
    }
}

TEST(PlasmaGrid, MovesWithinABeat) {
  // 128 ticks make one unit of phase; a time of a fraction of that still moves.
  auto effect = new_effect();
  effect->render(0, nullptr, nullptr);
  GridS at0, at64;
  compute_grid(effect->frame_values().distortion, 0, &at0);
  // 64 / 128 is half a unit of phase. Divided as whole numbers it would be 0, and the two grids
  // would be identical.
  compute_grid(effect->frame_values().distortion, 64, &at64);
  EXPECT_NE(std::memcmp(&at0, &at64, sizeof at0), 0);
}
