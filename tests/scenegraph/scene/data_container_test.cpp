// The four typed data containers without a GL context: stream parts, sizes,
// dumps, the old type names, element access, and counts the bytes cannot
// hold. The buffer operations run in data_container_gl_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"

namespace {

// Its SetUp runs once before the first test, so the loads below find the classes registered
// whichever test is run alone.
class RegisterContainerClasses : public ::testing::Environment {
 public:
  void SetUp() override { register_scene_graph_classes(); }
};

// Static initialization adds the environment before the tests are run. GoogleTest takes ownership
// of the object, so it must not be deleted here.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new RegisterContainerClasses);

// Per kind: two sample elements and their dump lines under the labels 0 and 1.
template <class C>
struct Samples;
template <>
struct Samples<SmartVector3fDataContainer> {
  // Written as a number and not as sizeof, so a change in the element's layout fails the size
  // checks instead of moving along with them.
  static constexpr int32_t kElementSize = 12;
  static Vector3f At(int i) { return i == 0 ? Vector3f(1.5f, -2, 0) : Vector3f(0, 0, 1e30f); }
  // 1e30 has no exact float. The nearest one is the 31-digit value expected here, and printing it
  // whole shows that the dump has room for very long numbers.
  static std::string Line(int i) {
    return i == 0 ? "0 (x: 1.500000, y: -2.000000, z: 0.000000)" : "1 (x: 0.000000, y: 0.000000, z: " +
                                                                           std::string("1000000015047466219876688855040.000000)");
  }
};
template <>
struct Samples<SmartVector2fDataContainer> {
  static constexpr int32_t kElementSize = 8;
  static Vector2f At(int i) { return i == 0 ? Vector2f(0.25f, 1) : Vector2f(-3, 4); }
  static std::string Line(int i) { return i == 0 ? "0 (x: 0.250000, y: 1.000000)" : "1 (x: -3.000000, y: 4.000000)"; }
};
template <>
struct Samples<SmartColorRGBDataContainer> {
  static constexpr int32_t kElementSize = 12;
  // The 2 lies above the usual colour range of 0 to 1 and has to come through the stream and the
  // dump unclamped.
  static ColorRGB At(int i) { return i == 0 ? ColorRGB(1, 0.5f, 0) : ColorRGB(0.125f, 0.25f, 2); }
  static std::string Line(int i) {
    return i == 0 ? "0 (r: 1.000000, g: 0.500000, b: 0.000000)" : "1 (r: 0.125000, g: 0.250000, b: 2.000000)";
  }
};
template <>
struct Samples<SmartIntDataContainer> {
  static constexpr int32_t kElementSize = 4;
  // A negative number and the largest int32_t, so a lost sign or a detour through float would
  // show.
  static int32_t At(int i) { return i == 0 ? -7 : 2147483647; }
  static std::string Line(int i) { return i == 0 ? "0 -7" : "1 2147483647"; }
};

template <class C>
class DataContainerTest : public LiveObjectTest {
 protected:
  // Makes a new container on each call, always with the same two samples, so a second call can
  // serve as the reference for one that has been changed.
  static CountedRef<C> Filled() {
    CountedRef<C> container(new C(2));
    (*container)[0] = Samples<C>::At(0);
    (*container)[1] = Samples<C>::At(1);
    return container;
  }
};

using Kinds = ::testing::Types<SmartVector3fDataContainer, SmartVector2fDataContainer, SmartColorRGBDataContainer,
                               SmartIntDataContainer>;
TYPED_TEST_SUITE(DataContainerTest, Kinds);

// Building a std::string from a null pointer is undefined, so a missing line turns into text that
// fails the comparison.
std::string Line(DumpTree* node, int32_t i) { return node->GetLine(i) ? node->GetLine(i) : "(null)"; }

TYPED_TEST(DataContainerTest, RoundTripSizeAndDump) {
  using C = TypeParam;
  CountedRef<C> container = this->Filled();
  container->SetName("pos");
  EXPECT_EQ(container->GetElementSize(), Samples<C>::kElementSize);
  EXPECT_EQ(container->GetByteSize(), 2 * Samples<C>::kElementSize);
  // The container adds a 4-byte count and its elements to the Object part, for Vector3f 4 + 24 =
  // 28 bytes. Neither the buffer kind nor the handle has a place in the stream.
  EXPECT_EQ(container->StreamBytes(), container->Object::StreamBytes() + 4 + 2 * Samples<C>::kElementSize);
  EXPECT_EQ(container->MemoryBytes(), static_cast<int32_t>(sizeof(C)) + 2 * Samples<C>::kElementSize + 4);

  const std::vector<uint8_t> bytes = ExpectStreamRoundTrip({container.Get()});
  ObjectStream in;
  ASSERT_TRUE(in.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  // A raw pointer that holds no reference, so the stream stays in scope for as long as the loaded
  // container is read.
  auto* loaded = ObjectCast<C>(in.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    typename C::Element element{};
    ASSERT_TRUE(loaded->GetElement(i, &element));
    // Comparing bytes works for the four element types alike and is stricter than ==, which takes
    // 0 and -0 as equal.
    EXPECT_EQ(std::memcmp(&element, &(*container)[i], sizeof element), 0);
  }
  EXPECT_EQ(loaded->GetVboType(), SmartDataContainer::VBO_NONE);

  std::unique_ptr<DumpTree> node(container->BuildDumpTree(true));
  // One heading line and one line for each of the two elements. The buffer fields are in the child
  // node of the base part.
  ASSERT_EQ(node->LineCount(), 3);
  EXPECT_EQ(Line(node.get(), 0), std::string(C::TYPE->name) + " <pos>");
  EXPECT_EQ(Line(node.get(), 1), Samples<C>::Line(0));
  EXPECT_EQ(Line(node.get(), 2), Samples<C>::Line(1));
  ASSERT_EQ(node->ChildCount(), 1);
  DumpTree* base = node->ChildAt(0)->Expand();
  ASSERT_EQ(base->LineCount(), 3);
  EXPECT_EQ(Line(base, 0), "OvkSmartDataContainer <pos>");
  EXPECT_EQ(Line(base, 1), "VBO type = NONE");
  EXPECT_EQ(Line(base, 2), "VBO handle = 0");
  ASSERT_EQ(base->ChildCount(), 1);
  container->SetVboType(SmartDataContainer::VBO_DYNAMIC);
  // The qualified call skips the virtual override, so the base part's lines come at the top and no
  // child has to be expanded.
  std::unique_ptr<DumpTree> dynamic(container->SmartDataContainer::BuildDumpTree(true));
  EXPECT_EQ(Line(dynamic.get(), 1), "VBO type = DYNAMIC");
  container->SetVboType(SmartDataContainer::VBO_STATIC);
  std::unique_ptr<DumpTree> fixed(container->SmartDataContainer::BuildDumpTree(true));
  EXPECT_EQ(Line(fixed.get(), 1), "VBO type = STATIC");
  // Kinds outside the three are none.
  container->SetVboType(7);
  // The kind was STATIC just before, so NONE shows that an unknown value resets the kind and is
  // not merely ignored.
  EXPECT_EQ(container->GetVboType(), SmartDataContainer::VBO_NONE);
}

// Empty means a null array, and the calls that touch it have to cope with that. The stream still
// carries the 4-byte count, which is 0.
TYPED_TEST(DataContainerTest, AnEmptyContainerStreamsItsCountAlone) {
  using C = TypeParam;
  CountedRef<C> empty(new C);
  EXPECT_EQ(empty->GetData(), nullptr);
  EXPECT_EQ(empty->GetByteSize(), 0);
  // A null target is allowed here because there are no bytes to copy.
  EXPECT_EQ(empty->CopyTo(nullptr), 0);
  EXPECT_EQ(empty->GetDrawPointer(), nullptr);
  EXPECT_EQ(empty->StreamBytes(), empty->Object::StreamBytes() + 4);
  const std::vector<uint8_t> bytes = ExpectStreamRoundTrip({empty.Get()});
  ObjectStream in;
  ASSERT_TRUE(in.LoadFromMemory(0, static_cast<int32_t>(bytes.size()), bytes.data()));
  EXPECT_TRUE(ObjectCast<C>(in.TopLevelAt(0))->IsEmpty());
  std::unique_ptr<DumpTree> node(empty->BuildDumpTree(true));
  // Only the heading is left of the container's own lines; the base part still hangs below it.
  EXPECT_EQ(node->LineCount(), 1);
  EXPECT_EQ(node->ChildCount(), 1);
}

TYPED_TEST(DataContainerTest, TheCountConstructorZeroFillsAndResizingKeepsTheFirstElements) {
  using C = TypeParam;
  using Element = typename C::Element;
  // A thousand elements make it likely that memory left unfilled would hold something other than
  // zero. The same zero bytes later serve to check a single element.
  CountedRef<C> zeroed(new C(1000));
  const std::vector<uint8_t> zeros(static_cast<size_t>(zeroed->GetByteSize()), 0);
  EXPECT_EQ(std::memcmp(zeroed->GetData(), zeros.data(), zeros.size()), 0);
  // A negative count is taken as 0 and not as a huge size.
  EXPECT_EQ(CountedRef<C>(new C(-5))->GetCount(), 0);

  CountedRef<C> container = this->Filled();
  // Grows from two elements to three: the first two must survive the move to a new size and the
  // third must be zero.
  container->SetCount(3);
  Element third{};
  ASSERT_TRUE(container->GetElement(2, &third));
  EXPECT_EQ(std::memcmp(&third, zeros.data(), sizeof third), 0);
  // The container made by the second Filled call lives until the end of this statement, so the
  // reference into it stays good during the comparison.
  EXPECT_EQ(std::memcmp(&(*container)[1], &(*this->Filled())[1], sizeof(Element)), 0);
  // With three elements the valid indices are 0 to 2, so 3 and -1 are the nearest ones refused on
  // either side.
  EXPECT_FALSE(container->GetElement(3, &third));
  EXPECT_FALSE(container->GetElement(-1, &third));
  std::vector<uint8_t> copy(static_cast<size_t>(container->GetByteSize()));
  // CopyTo returns the number of bytes and not of elements, 36 for three Vector3f.
  EXPECT_EQ(container->CopyTo(copy.data()), 3 * Samples<C>::kElementSize);
  EXPECT_EQ(std::memcmp(copy.data(), container->GetData(), copy.size()), 0);
  // Without a buffer arrays are drawn from their data.
  EXPECT_EQ(container->GetDrawPointer(), container->GetData());
}

TYPED_TEST(DataContainerTest, GetOrCreateAndGetArray) {
  using C = TypeParam;
  CountedRef<C> given = this->Filled();
  // A given container comes back as the same object, neither copied nor emptied. Only null leads
  // to a new one.
  EXPECT_EQ(C::GetOrCreate(given.Get()).Get(), given.Get());
  CountedRef<C> made = C::GetOrCreate(nullptr);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->IsEmpty());
  EXPECT_EQ(C::GetArray(given), given->GetArray());
  EXPECT_EQ(C::GetArray(made), nullptr);
  // The static GetArray takes a null reference too, so a caller need not tell "no container" from
  // "empty container".
  EXPECT_EQ(C::GetArray(CountedRef<C>()), nullptr);
}

// The record of a container: where its count sits, after the Object part.
template <class C>
size_t CountOffset(const C& container) {
  // The 13 bytes are the top-level marker: a 4-byte length and the nine letters of "Top Level".
  // The type name after it is already counted in the Object part.
  return 13 + static_cast<size_t>(container.Object::StreamBytes());
}

// The count is read from the data, so it has to be checked against the bytes that remain before it
// sizes an array. INT32_MIN times 4, 8 or 12 wraps to 0 in 32 bits, so a check on the wrapped
// product would let it pass.
TYPED_TEST(DataContainerTest, CountsTheBytesCannotHoldFailTheLoad) {
  using C = TypeParam;
  CountedRef<C> container = this->Filled();
  const Bytes good = SaveBytes({container.Get()});
  const size_t at = CountOffset(*container);
  // Negative, one more than the bytes hold, and wild; the exact count loads.
  const struct {
    int32_t count;
    bool loads;
  } cases[] = {{2, true}, {-1, false}, {3, false}, {INT32_MAX, false}, {INT32_MIN, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    // Each case patches its own copy, so one bad count does not carry over to the next.
    Bytes bytes = good;
    Patch32(bytes, at, static_cast<uint32_t>(c.count));
    ObjectStream in;
    EXPECT_EQ(LoadExact(in, bytes, bytes.size()), c.loads);
    if (!c.loads) {
      // The kind shows that the count itself was refused, and not that the load ran out of bytes
      // halfway through the elements.
      EXPECT_EQ(in.LoadError().kind, StreamLoadError::kCount);
    }
  }
  // Cut inside the elements: the data ends.
  for (size_t cut = at + 4; cut < good.size(); ++cut) {
    ObjectStream in;
    EXPECT_FALSE(LoadExact(in, good, cut)) << cut;
  }
}

// A record written under an older type name loads as today's kind.
TEST(DataContainerNamesTest, OldVectorNamesLoadAsTheFloatKinds) {
  struct Case {
    const char* old_name;
    const TypeRecord* record;
  };
  for (const Case& c : {Case{"OvkSmartVector3DataContainer", SmartVector3fDataContainer::TYPE},
                        Case{"OvkSmartVector2DataContainer", SmartVector2fDataContainer::TYPE},
                        Case{"TzlSmartVector2DataContainer", SmartVector2fDataContainer::TYPE}}) {
    SCOPED_TRACE(c.old_name);
    Bytes saved;
    if (c.record == SmartVector3fDataContainer::TYPE) {
      CountedRef<SmartVector3fDataContainer> v(new SmartVector3fDataContainer(1));
      (*v)[0] = Vector3f(1, 2, 3);
      saved = SaveBytes({v.Get()});
    } else {
      CountedRef<SmartVector2fDataContainer> v(new SmartVector2fDataContainer(1));
      (*v)[0] = Vector2f(4, 5);
      saved = SaveBytes({v.Get()});
    }
    // Marker (13 bytes), then the type name string: replace it.
    uint32_t length = 0;
    // Copied with memcpy because offset 13 is not aligned for a 32-bit read.
    std::memcpy(&length, saved.data() + 13, 4);
    const std::string old_name = c.old_name;
    Bytes bytes(saved.begin(), saved.begin() + 13);
    const uint32_t old_length = static_cast<uint32_t>(old_name.size());
    // The length has to change with the name, or the loader would misplace everything after it.
    // For "OvkSmartVector3DataContainer" it is 28.
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&old_length),
                 reinterpret_cast<const uint8_t*>(&old_length) + 4);
    bytes.insert(bytes.end(), old_name.begin(), old_name.end());
    // Skips the marker, the 4 length bytes and today's name, 13 + 4 + length in all. Nothing else
    // is patched, although the record may now have another size.
    bytes.insert(bytes.end(), saved.begin() + 17 + length, saved.end());
    ObjectStream in;
    ASSERT_TRUE(LoadExact(in, bytes, bytes.size()));
    Object* loaded = in.TopLevelAt(0);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->TypeRecordOf(), c.record);
    // Its contents came through, and it writes today's name.
    const Bytes again = SaveBytes({loaded});
    EXPECT_EQ(again, saved);
  }
}

TEST(DataContainerNamesTest, TheBaseIsAbstract) {
  // Holds the text of the marker that opens a top-level record; the abstract type's name follows
  // it below.
  const std::string abstract_record = "Top Level";
  Bytes bytes;
  // Appends a string as the stream stores it, a 4-byte length and then the letters without a final
  // zero.
  auto put_string = [&bytes](const std::string& text) {
    const uint32_t length = static_cast<uint32_t>(text.size());
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
  };
  put_string(abstract_record);
  put_string("OvkSmartDataContainer");
  // Zero bytes after the type name, so that the load has data to go on with and does not fail
  // merely for want of it.
  bytes.resize(bytes.size() + 32, 0);
  ObjectStream in;
  EXPECT_FALSE(LoadExact(in, bytes, bytes.size()));
  // The type name has to be known and refused as abstract, which is a different answer from an
  // unknown name.
  EXPECT_EQ(in.LoadError().kind, StreamLoadError::kAbstractType);
}

}  // namespace
