/*
 * Checks that class identifiers compare by value, that data blocks keep a one-byte flag and die on
 * release, that a static descriptor answers from its constant row, and that descriptor operations
 * sit at fixed virtual-table slots. CountedBlock links the block and descriptor tests: its
 * destructor raises the shared g_destroyed. A test that counts releases must therefore zero
 * g_destroyed first, since blocks released by earlier tests have raised it too.
 */
#include <gtest/gtest.h>

#include "engine/classes/class_desc.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/data_block.h"
#include "engine/classes/descriptor_base.h"
#include "tests/support/vtable_slot.h"

namespace {

// Constant initialisation is part of the contract: descriptors and IDs are
// used before main by other static objects.
constinit const ClassIdC kConstinitId(0, 10000);
constinit const SuperClassIdC kConstinitSuper(0x3000001);

TEST(ClassId, EqualityTable) {
  const ClassIdC a(0, 10000);
  ClassIdC assigned;
  assigned = a;
  const ClassIdC copied(a);
  // Rows change one word at a time, (1,2) against (1,3) and (2,2), and also swap the words, so a
  // comparison that ignores a word or their order fails.
  struct Case {
    ClassIdC left, right;
    bool equal;
  } cases[] = {
      {a, a, true},
      {a, ClassIdC(10000, 0), false},
      {a, copied, true},
      {a, assigned, true},
      {ClassIdC(), NULL_CLASSID, true},
      {ClassIdC(1, 2), ClassIdC(1, 3), false},
      {ClassIdC(1, 2), ClassIdC(2, 2), false},
      {kConstinitId, CLASS_OPENGL_DEVICEDRIVER, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.left.first() << "," << c.left.second();
    EXPECT_EQ(c.left != c.right, !c.equal);
  }
}

TEST(SuperClassId, EqualityAndWord) {
  SuperClassIdC s;
  EXPECT_EQ(s.get_id(), 0u);
  s = kConstinitSuper;
  EXPECT_EQ(s.get_id(), 0x3000001u);
  EXPECT_TRUE(s == GRAPHICSDEVICE_SUPERCLASS_ID);
  EXPECT_FALSE(s == VIEWPORT_SUPERCLASS_ID);
  // sizeof does not evaluate the comparison; it pins the result to a one-byte type, which an int
  // result would fail.
  EXPECT_EQ(sizeof(s == s), 1u);
}

TEST(ClassIds, FamilyValues) {
  EXPECT_EQ(CLASS_EXTENDED_IMAGE_EFFECT, ClassIdC(0x66600011, 0x10));
  EXPECT_EQ(CLASS_KVO_PLAYER_EFFECT, ClassIdC(0x6660000A, 0x10));
  EXPECT_EQ(plugin_class_id(0), CLASS_SIMPLE_IMAGE_EFFECT);
}

int g_destroyed = 0;

class CountedBlock : public DataBlockC {
 public:
  DataBlockC* create() override { return new CountedBlock; }

 protected:
  // Being protected, the destructor keeps test code from deleting a block directly; blocks end
  // through release().
  ~CountedBlock() override { ++g_destroyed; }
};

TEST(DataBlock, FlagKeepsLowByte) {
  DataBlockC* block = new CountedBlock;
  EXPECT_EQ(block->get_flag(), 1);
  EXPECT_EQ(block->set_flag(0x101), 1);
  EXPECT_EQ(block->get_flag(), 1);
  // 0xFE has its top bit set: the result must be 254, not the -2 a sign-extended byte would give.
  EXPECT_EQ(block->set_flag(0xFE), 0xFE);
  block->release();
}

TEST(DataBlock, ReleaseRunsDeletingDestructorOnce) {
  g_destroyed = 0;
  DataBlockC* block = new CountedBlock;
  // The second block is independent of the first, so releasing one leaves the count at 1 until the
  // other goes.
  DataBlockC* other = block->create();
  block->release();
  EXPECT_EQ(g_destroyed, 1);
  other->release();
  EXPECT_EQ(g_destroyed, 2);
}

const char* const kExtensions[] = {"jpg", "jp2"};
class TestDesc : public PluginClass::StaticClassDescC {
 public:
  using StaticClassDescC::StaticClassDescC;
  DataBlockC* create() override { return new CountedBlock; }
};

// The 2 must match the length of kExtensions, as it bounds the valid indexes to 0 and 1.
constinit TestDesc g_desc({PluginClass::CLASS_TYPE_FILE_IMPORTER, ClassIdC(5, 6),
                                               SuperClassIdC(0x2000001), "Name", "Description",
                                               "int://Help.html", kExtensions, 2,
                                               &PluginClass::kOpenGLDeviceClassId});

TEST(StaticClassDesc, AnswersItsRow) {
  PluginClass::ClassDescC& d = g_desc;
  EXPECT_EQ(d.class_id(), ClassIdC(5, 6));
  EXPECT_EQ(d.super_class_id().get_id(), 0x2000001u);
  EXPECT_STREQ(d.extension(1), "jp2");
  EXPECT_EQ(d.extension(2), nullptr);
  EXPECT_EQ(d.extension(-1), nullptr);
  EXPECT_EQ(d.required_device_count(), 1);
  EXPECT_EQ(*d.required_device(0), ClassIdC(0, 10000));
  // Past the end, required_device still gives a readable pointer, to a zero ID, whereas extension
  // gives null.
  EXPECT_EQ(*d.required_device(1), ClassIdC(0, 0));
  g_destroyed = 0;
  d.create()->release();
  EXPECT_EQ(g_destroyed, 1);
}

// Modules call descriptors through their table slots; a virtual destructor
// takes the first two.
TEST(Slots, ClassDescriptorOperationsAtTheirPlaces) {
  using PluginClass::ClassDescC;
  // Slots run without gaps from 2 to 15, so a virtual method inserted among them shifts those
  // after it and fails here.
  const SlotRow rows[] = {
      SLOT(ClassDescC, create, 2),        SLOT(ClassDescC, class_type, 3),
      SLOT(ClassDescC, class_id, 4),      SLOT(ClassDescC, super_class_id, 5),
      SLOT(ClassDescC, name, 6),          SLOT(ClassDescC, description, 7),
      SLOT(ClassDescC, author, 8),        SLOT(ClassDescC, rights_notice, 9),
      SLOT(ClassDescC, web_address, 10),  SLOT(ClassDescC, help_file, 11),
      SLOT(ClassDescC, extension_count, 12), SLOT(ClassDescC, extension, 13),
      SLOT(ClassDescC, required_device_count, 14), SLOT(ClassDescC, required_device, 15),
  };
  expect_slots(rows);
}

}  // namespace
