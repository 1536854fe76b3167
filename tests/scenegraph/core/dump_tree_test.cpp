/*
 * Checks how values and objects become debug text. The formatters return heap-allocated lines,
 * which Take copies and frees so that the tables can compare plain strings. The tree tests fill
 * DumpTree nodes with such lines and with child nodes, then read them back through GetLine or
 * through Printed, which captures what Print writes to a FILE. The object tests start from
 * BuildDumpTree, where false gives a lazy node with only a header; Expand builds the full node and
 * puts it in the lazy one's place under the parent, so work continues with the pointer Expand
 * returns.
 */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector2f.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/test_classes.h"

namespace {

using DumpTreeTest = LiveObjectTest;

// Owns the text through an array unique_ptr, since the formatters' results are released with
// delete[]. The string is copied before the buffer goes. Null gives "<null>", which stays distinct
// from the "(null)" that the formatters themselves print.
std::string Take(char* text) {
  std::unique_ptr<char[]> owned(text);
  return text ? std::string(text) : std::string("<null>");
}

std::string Printed(const DumpTree& node, int32_t depth, int32_t indent) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  node.Print(file, depth, indent);
  // The stream sets data and size for certain only once it is flushed or closed, so closing must
  // come before the string is built.
  std::fclose(file);
  std::string text(data, size);
  // The buffer of open_memstream comes from malloc and has to be released with free.
  std::free(data);
  return text;
}

constexpr const char* kModes[] = {"FLAT", "SMOOTH"};

// The float rows fix the limits: FLT_MAX already prints as INFINITY, and a NaN prints as
// -INFINITY. Quaternions are printed with three decimals and w first, the other float formats with
// six. A keyword index outside the table gives an empty line rather than a label without a value.
TEST(FormatterTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {Take(FormatFloat("f =", FLT_MAX)), "f = INFINITY"},
      {Take(FormatFloat("f =", -FLT_MAX)), "f = -INFINITY"},
      {Take(FormatFloat("f =", INFINITY)), "f = INFINITY"},
      {Take(FormatFloat("f =", NAN)), "f = -INFINITY"},
      {Take(FormatFloat("f =", 1.5f)), "f = 1.500000"},
      {Take(FormatFloat("f =", -0.25f)), "f = -0.250000"},
      {Take(FormatInt("n =", -7)), "n = -7"},
      {Take(FormatUnsigned("refs =", 4000000000u)), "refs = 4000000000"},
      {Take(FormatUnsignedChar("b =", 255)), "b = 255"},
      {Take(FormatBool("visible =", true)), "visible = true"},
      {Take(FormatBool("visible =", false)), "visible = false"},
      {Take(FormatVector2("uv =", Vector2f(1.5f, -2.0f))), "uv = (x: 1.500000, y: -2.000000)"},
      {Take(FormatVector3("p =", Vector3f(0.0f, FLT_MAX, -FLT_MAX))),
       "p = (x: 0.000000, y: INFINITY, z: -INFINITY)"},
      {Take(FormatBoundingSphere("bound =", BoundingSphere(Vector3f(1, 2, 3), 0.5f))),
       "bound = (x: 1.000000, y: 2.000000, z: 3.000000, r: 0.500000)"},
      {Take(FormatColorRGB("c =", ColorRGB(1.0f, 0.5f, 0.0f))), "c = (r: 1.000000, g: 0.500000, b: 0.000000)"},
      {Take(FormatQuaternion("q =", Quaternion::IDENTITY)), "q = (w: 1.000, x: 0.000, y: 0.000, z: 0.000)"},
      {Take(FormatQuaternion("q =", Quaternion(0.5f, -0.25f, 0.125f, 2.0f))),
       "q = (w: 0.500, x: -0.250, y: 0.125, z: 2.000)"},
      {Take(DuplicateText("Controllers")), "Controllers"},
      {Take(FormatKeyword("mode =", kModes, 1)), "mode = SMOOTH"},
      {Take(FormatKeyword("mode =", kModes, 2)), ""},
      {Take(FormatKeyword("mode =", kModes, -1)), ""},
      {Take(DuplicateText(nullptr)), "(null)"},
      {Take(FormatTypeLabel(TypeRecordAt(TypeIndex::Node), nullptr)), "OvkNode"},
      {Take(FormatTypeLabel(TypeRecordAt(TypeIndex::Node), "arm")), "OvkNode <arm>"},
      {Take(FormatInt(nullptr, 1)), "(null) 1"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  char number[64];
  FloatText(-FLT_MAX, number, sizeof number);
  EXPECT_STREQ(number, "-INFINITY");
  // The largest finite float below FLT_MAX prints in full.
  FloatText(std::nextafter(FLT_MAX, 0.0f), number, sizeof number);
  // FLT_MAX is about 3.4e38, so its neighbour has 39 digits before the point; with the point and
  // six decimals that makes 46 characters.
  EXPECT_EQ(std::string(number).size(), 46u);
}

// Unlike FormatKeyword, FormatEnum is told the table size and keeps a value it cannot name,
// printing it after a question mark.
TEST(FormatterTest, EnumInsideAndOutsideItsTable) {
  const char* const modes[] = {"PREPROCESS", "TRANSFORM", "POSTPROCESS"};
  const std::pair<int32_t, std::string> cases[] = {
      {0, "mode = PREPROCESS"}, {2, "mode = POSTPROCESS"}, {-1, "mode = ? -1"}, {3, "mode = ? 3"},
      {INT32_MIN, "mode = ? -2147483648"}};
  for (const auto& [index, want] : cases) EXPECT_EQ(Take(FormatEnum("mode =", modes, 3, index)), want);
  // Index 0 is within the count of 3, but without a table it is still treated as unknown.
  EXPECT_EQ(Take(FormatEnum("mode =", nullptr, 3, 0)), "mode = ? 0");
}

TEST(FormatterTest, PointersShowIdsLikeAddresses) {
  char expected[64];
  // The text of %p depends on the C library, so the expected line is built with the same format.
  // An ID of -1 has to widen to 0xFFFFFFFF, without its sign filling the upper half of a 64-bit
  // pointer.
  std::snprintf(expected, sizeof expected, "ID   = %p", reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF}));
  EXPECT_EQ(Take(FormatPointer("ID   =", int32_t{-1})), expected);
  int local = 0;
  std::snprintf(expected, sizeof expected, "this = %p", static_cast<void*>(&local));
  EXPECT_EQ(Take(FormatPointer("this =", &local)), expected);
}

TEST(DumpTreePrintTest, Golden) {
  // The constructor takes the number of lines, their growth, the number of children and their
  // growth.
  DumpTree root(2, 0, 3, 0);
  root.SetLine(0, DuplicateText("root"));
  root.SetLine(1, DuplicateText("a = 1"));
  DumpTree* child = new DumpTree(3, 0, 0, 0);
  child->SetLine(0, DuplicateText("child"));
  child->SetLine(1, DuplicateText("b = 2"));  // line 2 stays null
  root.PutChild(0, child);
  root.PutChild(2, new DumpTree(0, 0, 0, 0));  // child 1 stays null
  // A node is indented by depth * indent spaces. Its depth and colon are padded to three
  // characters and followed by a space; its further lines start four columns in. So the child at
  // depth 1 has 2 spaces before its label and 6 before "b = 2". An empty child slot prints
  // nothing, an empty line slot prints (null).
  EXPECT_EQ(Printed(root, 0, 2),
            "0:  root\n"
            "    a = 1\n"
            "  1:  child\n"
            "      b = 2\n"
            "      (null)\n"
            "  1:  <no header>\n");
  DumpTree deep(1, 0, 0, 0);
  deep.SetLine(0, DuplicateText("deep"));
  EXPECT_EQ(Printed(deep, 10, 0), "10: deep\n");
  EXPECT_EQ(Printed(deep, 9, 1), "         9:  deep\n");
}

// A tree a million levels deep (a deep BSP hierarchy's dump) prints in
// order and is destroyed without recursing per level.
TEST(DumpTreePrintTest, AMillionLevelsPrintAndDieWithoutRecursion) {
  constexpr int32_t kLevels = 1000000;
  auto* root = new DumpTree(1, 0, 1, 0);
  root->SetLine(0, DuplicateText("level"));
  DumpTree* at = root;
  for (int32_t i = 1; i < kLevels; ++i) {
    auto* child = new DumpTree(1, 0, 2, 0);
    child->SetLine(0, DuplicateText("level"));
    at->PutChild(0, child);
    at = child;
  }
  // The root is level 0 and the loop adds levels 1 to 999999, so this leaf is at depth 1000000. It
  // goes into slot 1 with slot 0 left empty, so the walk also has to step over a null child at the
  // bottom.
  auto* leaf = new DumpTree(1, 0, 0, 0);
  leaf->SetLine(0, DuplicateText("last"));
  at->PutChild(1, leaf);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Indent must be 0 here: one space per level would add up to about 5 * 10^11 bytes.
  root->Print(file, 0, 0);
  const long size = std::ftell(file);
  // The last 15 bytes are the newline before the leaf, "1000000: last" and its own newline; the
  // zeroed sixteenth byte of tail ends the string.
  std::fseek(file, -15, SEEK_END);
  char tail[16] = {};
  ASSERT_EQ(std::fread(tail, 1, 15, file), 15u);
  std::fclose(file);
  EXPECT_STREQ(tail, "\n1000000: last\n");
  // The shortest line, "0:  level" with its newline, has 10 bytes and deeper ones are no shorter,
  // so the total passes 10 bytes per level.
  EXPECT_GT(size, 10L * kLevels);
  delete root;
}

TEST(DumpTreePrintTest, ListsGrowAndReturnWhatTheyReplace) {
  DumpTree node(1, 4, 0, 2);
  EXPECT_EQ(node.SetLine(0, DuplicateText("x")), nullptr);
  // A replaced line is handed back to the caller, who has to release it.
  std::unique_ptr<char[]> old(node.SetLine(0, DuplicateText("y")));
  EXPECT_STREQ(old.get(), "x");
  node.SetLine(2, DuplicateText("z"));
  // Writing to index 2 of a one-line list grows it to 2 + 4 = 6 slots; the new slots in between
  // stay null.
  EXPECT_EQ(node.LineCount(), 6);  // index + growth
  EXPECT_EQ(node.GetLine(1), nullptr);
  EXPECT_STREQ(node.GetLine(2), "z");
  EXPECT_EQ(node.GetLine(6), nullptr);
  EXPECT_EQ(node.GetLine(-1), nullptr);
  // A negative index stores nothing and grows nothing.
  EXPECT_EQ(node.SetLine(-1, DuplicateText("dropped")), nullptr);
  DumpTree* child = new DumpTree(0, 0, 0, 0);
  EXPECT_EQ(node.PutChild(0, child), nullptr);
  EXPECT_EQ(node.ChildCount(), 2);
  EXPECT_EQ(node.ChildAt(0), child);
  EXPECT_EQ(child->Parent(), &node);
  EXPECT_EQ(node.ChildAt(5), nullptr);
  EXPECT_EQ(DumpTree(0, 0, 0, 0).GetLine(0), nullptr);
}

TEST_F(DumpTreeTest, LazyHeaderCarriesTheStreamSize) {
  CountedRef<TestNode> node(new TestNode);
  // The 365 children are null links, and a null link still takes its 4 bytes in the stream.
  node->children.resize(365);  // 76 + 4 x 365 = 1536 bytes
  ASSERT_EQ(node->StreamBytes(), 1536);
  std::unique_ptr<DumpTree> lazy(node->BuildDumpTree(false));
  EXPECT_TRUE(lazy->IsLazy());
  EXPECT_STREQ(lazy->GetLine(0), "OvkTestNode [1.50kb]");
  // Printing a lazy node writes its header without the size and does not add the lines an
  // expansion would show.
  EXPECT_EQ(Printed(*lazy, 0, 2), "0:  OvkTestNode\n");
}

TEST_F(DumpTreeTest, HugeNameIsCutInTheHeader) {
  CountedRef<TestNode> node(new TestNode);
  const std::string name(5000, 'n');
  node->SetName(name.c_str());
  std::unique_ptr<DumpTree> lazy(node->BuildDumpTree(false));
  const std::string header = lazy->GetLine(0);
  // The stored header stops at 1023 characters, so the end of the name, the closing bracket and
  // the size are lost. Printing still shows the whole name.
  EXPECT_EQ(header.size(), 1023u);
  EXPECT_EQ(header.compare(0, 13, "OvkTestNode <"), 0);
  EXPECT_EQ(Printed(*lazy, 0, 0), "0:  OvkTestNode <" + name + ">\n");
}

TEST_F(DumpTreeTest, ExpandingPartsShowsEachClassPart) {
  CountedRef<TestNode> node(new TestNode), child(new TestNode);
  node->value = 3;
  node->children.push_back(child);
  child->SetName("kid");
  TestController* controller = new TestController;
  node->AttachController(controller);

  DumpTree root(1, 0, 1, 0);
  root.SetLine(0, DuplicateText("scene"));
  root.PutChild(0, node->BuildDumpTree(false));
  DumpTree* full = root.ChildAt(0)->Expand();
  ASSERT_EQ(root.ChildAt(0), full);
  EXPECT_EQ(full->Parent(), &root);
  EXPECT_FALSE(full->IsLazy());
  EXPECT_STREQ(full->GetLine(0), "OvkTestNode");
  EXPECT_STREQ(full->GetLine(1), "value = 3");
  ASSERT_EQ(full->ChildCount(), 2);
  // Children of an expanded node stay lazy, hence the size. The three letters of the name bring 76
  // bytes to 79, and 79 / 1024 rounds to 0.08 where 76 would give 0.07.
  EXPECT_STREQ(full->ChildAt(1)->GetLine(0), "OvkTestNode <kid> [0.08kb]");

  // The base part expands to the Object lines, not to the whole TestNode.
  DumpTree* base = full->ChildAt(0)->Expand();
  ASSERT_EQ(base->LineCount(), 4);
  EXPECT_STREQ(base->GetLine(0), "OvkObject");
  // The rfind with position 0 tests for a prefix; the address and ID after it change from run to
  // run.
  EXPECT_EQ(std::string(base->GetLine(1)).rfind("this = ", 0), 0u);
  EXPECT_EQ(std::string(base->GetLine(2)).rfind("ID   = ", 0), 0u);
  // The one reference is the test's own: the attached controller points back at the node without
  // counting.
  EXPECT_STREQ(base->GetLine(3), "refs = 1");
  ASSERT_EQ(base->ChildCount(), 1);
  DumpTree* controllers = base->ChildAt(0);
  EXPECT_STREQ(controllers->GetLine(0), "Controllers");
  ASSERT_EQ(controllers->ChildCount(), 1);
  DumpTree* controller_node = controllers->ChildAt(0)->Expand();
  EXPECT_STREQ(controller_node->GetLine(1), "speed = 1.000000");

  // A node that is not lazy expands to itself; a lazy root without parent
  // hands its expansion to the caller.
  EXPECT_EQ(base->Expand(), base);
  std::unique_ptr<DumpTree> alone(child->BuildDumpTree(false)->Expand());
  EXPECT_STREQ(alone->GetLine(0), "OvkTestNode <kid>");
}

// With no controller attached the "Controllers" node is left out altogether instead of being shown
// empty.
TEST_F(DumpTreeTest, UnnamedObjectPartHasNoControllerChild) {
  CountedRef<Object> object(new RecordProbe(Object::TYPE));
  std::unique_ptr<DumpTree> node(object->BuildDumpTree(true));
  EXPECT_EQ(node->LineCount(), 4);
  EXPECT_EQ(node->ChildCount(), 0);
  EXPECT_STREQ(node->GetLine(0), "OvkObject");
}

}  // namespace
