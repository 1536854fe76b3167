/*
 * Tests that one compile-time list of members can drive an object's loading, saving, size, links,
 * dump lines and published parameters. Two probe classes supply such lists: FieldProbe holds plain
 * values of mixed widths, and LinkProbe mixes values with links to TestNode objects. Expected
 * records are typed out field by field, then compared with saved bytes or loaded into a probe
 * whose members are checked. List order is byte order, so a change to a list has to be matched in
 * the typed bytes and, for FieldProbe, in kWidths. The fixtures enroll the factories before the
 * tests load anything.
 */
#include "scenegraph/core/stream_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/matrix3f.h"
#include "scenegraph/math/matrix4f.h"
#include "scenegraph/math/plane.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/core/test_classes.h"
#include "tests/scenegraph/scene/typed_records.h"

namespace {

// The fixed underlying type lets a Shade hold any int32, so a stored number outside the list, such
// as 9, can be loaded and read back with a defined result.
enum class Shade : int32_t { Flat, Smooth, Toon };

inline constexpr TypeRecord kFieldProbeRecord{TypeRecordAt(TypeIndex::Object), "OvkFieldProbe", false, true};

// Samples from the start, the middle and the end of the list, enough to tell which fields a cut
// load kept. The order must match the initialiser in ~FieldProbe, which fills it by position.
struct ProbeValues {
  int32_t count;
  float frame15;
  int32_t hints0;
  float corner0x;
  int32_t tiny;
};

// Every kind a list can hold, in an order that mixes widths.
class FieldProbe : public Object {
  QB_OBJECT_STREAMED_AS(FieldProbe, &kFieldProbeRecord)

  FieldProbe() = default;

  // What the last probe held when it died: a failed load destroys the
  // object it was reading.
  static inline ProbeValues last;

  int32_t count = 0;
  uint32_t mask = 0;
  float weight = 0.0f;
  uint8_t axis = 0;
  bool on = false;
  int16_t level = 0;
  uint16_t marks = 0;
  Vector2f uv;
  Vector3f at;
  Quaternion turn;
  ColorRGB tint;
  Matrix3f basis;
  Matrix4f frame;
  Plane plane;
  BoundingSphere bound;
  int32_t hints[3] = {};
  float weights[2] = {};
  bool flags[2] = {};
  Vector3f corners[2];
  uint8_t tag[4] = {};
  Shade shade = Shade::Flat;
  bool wide = false;     // stored as an int32
  int32_t narrow = 0;    // stored as an int16
  int32_t tiny = 0;      // stored as one byte

  // The order of the entries fixes the byte order of the part, whatever the order of the members.
  // StoredAs gives a member a stored type other than its own: narrow is an int32 in memory but
  // takes two bytes in the stream. A new entry needs its width in kWidths and its value in
  // FilledProbeBytes at the same position.
  static constexpr auto Fields() {
    return StreamFields(&FieldProbe::count, &FieldProbe::mask, &FieldProbe::weight, &FieldProbe::axis,
                        &FieldProbe::on, &FieldProbe::level, &FieldProbe::marks, &FieldProbe::uv, &FieldProbe::at,
                        &FieldProbe::turn, &FieldProbe::tint, &FieldProbe::basis, &FieldProbe::frame,
                        &FieldProbe::plane, &FieldProbe::bound, &FieldProbe::hints, &FieldProbe::weights,
                        &FieldProbe::flags, &FieldProbe::corners, &FieldProbe::tag,
                        StoredAs<int32_t>(&FieldProbe::shade), StoredAs<int32_t>(&FieldProbe::wide),
                        StoredAs<int16_t>(&FieldProbe::narrow), StoredAs<uint8_t>(&FieldProbe::tiny));
  }

 protected:
  // Runs for each probe that dies, not just after a failed load, so a test has to read the values
  // before another probe is destroyed.
  ~FieldProbe() override { last = {count, frame.m[15], hints[0], corners[0].x, tiny}; }
};

QB_OBJECT_ENROLL(FieldProbe)
QB_STREAM_FIELDS_ONLY(FieldProbe, Object, FieldProbe::Fields())
int32_t FieldProbe::MemoryBytes() const { return ObjectMemoryBytes<FieldProbe>(*this); }
DumpTree* FieldProbe::BuildDumpTree(bool expand) {
  // The lambda supplies only this class's own lines; DumpPart puts the label before them and adds
  // the Object part as a child.
  return DumpPart<FieldProbe, Object>(this, expand, [this] {
    return DumpLines{FormatInt("count =", count), FormatBool("on =", on)};
  });
}

// Stored widths, in list order, and where each field starts in the part.
constexpr int32_t kWidths[] = {4, 4, 4, 1, 1, 2, 2, 8, 12, 16, 12, 36, 64, 16, 16, 12, 8, 2, 24, 4, 4, 4, 2, 1};
// Adds up to 259, counted apart from the member list, so the assertion below compares two
// independent totals.
constexpr int32_t kPartBytes = [] {
  int32_t sum = 0;
  for (int32_t width : kWidths) sum += width;
  return sum;
}();
static_assert(FieldProbe::Fields().kBytes == kPartBytes, "the size comes from the list, at compile time");
// A fixed array is one entry: hints takes 12 bytes but counts once.
static_assert(FieldProbe::Fields().kCount == 24);

// An object with a distinct value in every field.
CountedRef<FieldProbe> FilledProbe() {
  // The protected destructor rules out a probe on the stack, so a counted reference owns it from
  // the start.
  CountedRef<FieldProbe> probe(new FieldProbe);
  probe->count = -7;
  probe->mask = 0xA1B2C3D4u;
  probe->weight = 0.25f;
  probe->axis = 200;
  probe->on = true;
  probe->level = -300;
  probe->marks = 65000;
  probe->uv = Vector2f(1.5f, -2.5f);
  probe->at = Vector3f(3, 4, 5);
  probe->turn = Quaternion(0.5f, 0.5f, -0.5f, 0.5f);
  probe->tint = ColorRGB(0.1f, 0.2f, 0.3f);
  probe->basis = Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // Runs from 10 to 25, so frame.m[15], which the cut test samples, is 25.
  for (int i = 0; i < 16; ++i) probe->frame.m[i] = static_cast<float>(10 + i);
  probe->plane = Plane(Vector3f(0, 1, 0), -2.0f);
  probe->bound = BoundingSphere(Vector3f(6, 7, 8), 9.0f);
  probe->hints[0] = 11, probe->hints[1] = -12, probe->hints[2] = 13;
  probe->weights[0] = 1.25f, probe->weights[1] = -1.75f;
  probe->flags[0] = false, probe->flags[1] = true;
  probe->corners[0] = Vector3f(-1, -2, -3), probe->corners[1] = Vector3f(1, 2, 3);
  probe->tag[0] = 'q', probe->tag[1] = 'b', probe->tag[2] = 0, probe->tag[3] = 255;
  probe->shade = Shade::Toon;
  probe->wide = true;
  probe->narrow = -2;
  probe->tiny = 17;
  return probe;
}

// The record FilledProbe saves to, typed field by field.
TypedRecords FilledProbeBytes(int32_t id = 0) {
  TypedRecords r;
  // The record carries the object's ID, so bytes meant to match a saved probe must be built with
  // that probe's own ID.
  r.TopLevel().Record("OvkFieldProbe", 1, nullptr, id);
  r.I32(-7).U32(0xA1B2C3D4u).F32(0.25f).U8(200).Bool(true).I16(-300).U16(65000);
  r.F32s({1.5f, -2.5f}).F32s({3, 4, 5}).F32s({0.5f, 0.5f, -0.5f, 0.5f}).F32s({0.1f, 0.2f, 0.3f});
  r.F32s({1, 2, 3, 4, 5, 6, 7, 8, 9});
  for (int i = 0; i < 16; ++i) r.F32(static_cast<float>(10 + i));
  r.F32s({0, 1, 0, -2}).F32s({6, 7, 8, 9});
  r.I32s({11, -12, 13}).F32s({1.25f, -1.75f}).Bool(false).Bool(true).F32s({-1, -2, -3, 1, 2, 3});
  r.U8('q').U8('b').U8(0).U8(255);
  // The four StoredAs fields close the record with 4 + 4 + 2 + 1 = 11 bytes; Toon is stored as 2,
  // and true as a whole int32 of 1.
  r.I32(2).I32(1).I16(-2).U8(17);
  return r;
}

class StreamFieldsTest : public ::testing::Test {
 protected:
  // A record names its class, so FieldProbe has to be enrolled before the first load. This also
  // runs for the derived fixture, so enrolling has to bear repetition.
  static void SetUpTestSuite() {
    RegisterTestClasses();
    FieldProbe::EnrollFactory();
  }
};

// Arrays are only sampled here. Elements left out, such as hints[0] and weights[0], are covered by
// comparing saved bytes.
void ExpectFilledValues(const FieldProbe& p) {
  EXPECT_EQ(p.count, -7);
  EXPECT_EQ(p.mask, 0xA1B2C3D4u);
  EXPECT_EQ(p.weight, 0.25f);
  EXPECT_EQ(p.axis, 200);
  EXPECT_TRUE(p.on);
  EXPECT_EQ(p.level, -300);
  EXPECT_EQ(p.marks, 65000);
  EXPECT_EQ(p.uv, Vector2f(1.5f, -2.5f));
  EXPECT_EQ(p.at, Vector3f(3, 4, 5));
  EXPECT_EQ(p.turn, Quaternion(0.5f, 0.5f, -0.5f, 0.5f));
  EXPECT_EQ(p.tint, ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(p.basis, Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p.frame.m[i], static_cast<float>(10 + i)) << i;
  EXPECT_EQ(p.plane.normal, Vector3f(0, 1, 0));
  EXPECT_EQ(p.plane.constant, -2.0f);
  EXPECT_EQ(p.bound.centre, Vector3f(6, 7, 8));
  EXPECT_EQ(p.bound.radius, 9.0f);
  EXPECT_EQ(p.hints[1], -12);
  EXPECT_EQ(p.hints[2], 13);
  EXPECT_EQ(p.weights[1], -1.75f);
  EXPECT_FALSE(p.flags[0]);
  EXPECT_TRUE(p.flags[1]);
  EXPECT_EQ(p.corners[0], Vector3f(-1, -2, -3));
  EXPECT_EQ(p.corners[1], Vector3f(1, 2, 3));
  EXPECT_EQ(p.tag[3], 255);
  EXPECT_EQ(p.shade, Shade::Toon);
  EXPECT_TRUE(p.wide);
  EXPECT_EQ(p.narrow, -2);
  EXPECT_EQ(p.tiny, 17);
}

TEST_F(StreamFieldsTest, TypedBytesLoadIntoTheMembersAndSaveBackUnchanged) {
  const TypedRecords typed = FilledProbeBytes();
  ObjectStream stream;
  FieldProbe* probe = LoadTypedRecords<FieldProbe>(stream, typed.Bytes());
  ASSERT_NE(probe, nullptr);
  ExpectFilledValues(*probe);
  ExpectSavesBackTo(stream, typed.Bytes());
  // The size follows from the list as well: what was read is what is counted.
  EXPECT_EQ(probe->StreamBytes(), probe->Object::StreamBytes() + kPartBytes);
  // The 13 bytes are the top-level marker, which stands before the record and is not counted by
  // StreamBytes.
  EXPECT_EQ(static_cast<size_t>(13 + probe->StreamBytes()), typed.Size());
}

TEST_F(StreamFieldsTest, AFilledObjectRoundTripsAndSavesTheTypedBytes) {
  CountedRef<FieldProbe> probe = FilledProbe();
  EXPECT_EQ(ExpectStreamRoundTrip({probe.Get()}), FilledProbeBytes(probe->GetId()).Bytes());
}

TEST_F(StreamFieldsTest, StoredWidthsConvertEveryNonZeroValue) {
  // Any stored non-zero reads as true; an out-of-list number passes through.
  TypedRecords r = FilledProbeBytes();
  std::vector<uint8_t> bytes = r.Bytes();
  // Shade starts 11 bytes from the end and wide 4 bytes after it. This holds only while the last
  // four entries keep their order and widths.
  const size_t shade_at = bytes.size() - 11;
  const int32_t wild_shade = 9, wide_as = -5;
  std::memcpy(bytes.data() + shade_at, &wild_shade, 4);
  std::memcpy(bytes.data() + shade_at + 4, &wide_as, 4);
  ObjectStream stream;
  FieldProbe* probe = LoadTypedRecords<FieldProbe>(stream, bytes);
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(static_cast<int32_t>(probe->shade), 9);
  EXPECT_TRUE(probe->wide);
  // Saving writes the canonical 1 for true.
  probe->wide = true;
  // The probe saves to the same layout as the typed record, so shade_at is still valid in the new
  // bytes.
  const Bytes saved = SaveBytes({probe});
  int32_t wide_saved = 0;
  std::memcpy(&wide_saved, saved.data() + shade_at + 4, 4);
  EXPECT_EQ(wide_saved, 1);
}

// A cut inside the part fails at the start of the field it falls in (for a
// fixed array of a kind without an array read, of the element), zeroes that
// field and every later one, and keeps the fields before it.
TEST_F(StreamFieldsTest, ACutFailsAtTheFieldItFallsInAndZeroesTheRest) {
  const Bytes bytes = FilledProbeBytes().Bytes();
  // The class's own part follows the Object part and there is just one record, so the part is the
  // last 259 bytes.
  const size_t part_at = bytes.size() - kPartBytes;
  // Field starts in list order; the bool and Vector3f arrays fail per element.
  std::vector<size_t> field_at;
  // Holds more offsets than field_at, which must keep one per entry so that a list index finds its
  // field.
  std::set<size_t> fails_at;
  size_t at = part_at;
  for (size_t i = 0; i < std::size(kWidths); ++i) {
    field_at.push_back(at);
    fails_at.insert(at);
    // Index 17 is the flags array, whose second bool is one byte in; index 18 below is corners,
    // whose second vector is 12 bytes in.
    if (i == 17) fails_at.insert(at + 1);   // flags[1]
    if (i == 18) fails_at.insert(at + 12);  // corners[1]
    at += static_cast<size_t>(kWidths[i]);
  }
  for (size_t cut = part_at; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    // None of the samples is expected to be 1, so a load that destroyed no probe, or values left
    // from the previous cut, cannot pass by accident.
    FieldProbe::last = {1, 1, 1, 1, 1};
    ObjectStream stream;
    ASSERT_FALSE(LoadExact(stream, bytes, cut));
    // The greatest failure point not beyond the cut. With part_at + 6 the points around it are
    // part_at + 4 and part_at + 8, so mask fails at part_at + 4. A cut exactly on a field's start
    // fails at that field.
    const size_t fail = *std::prev(fails_at.upper_bound(cut));
    EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kDataEnds);
    EXPECT_EQ(stream.LoadError().offset, static_cast<int32_t>(fail));
    // The fields before the cut hold their values, the one cut and all
    // after it zeros.
    EXPECT_EQ(stream.TopLevelCount(), 0);
    const ProbeValues& p = FieldProbe::last;
    // A field survives only if its last byte lies before the cut: count is kept from part_at + 4
    // onwards.
    auto kept = [&](size_t index) { return field_at[index] + static_cast<size_t>(kWidths[index]) <= cut; };
    EXPECT_EQ(p.count, kept(0) ? -7 : 0);
    EXPECT_EQ(p.frame15, kept(12) ? 25.0f : 0.0f);
    // An int32 array is read as a whole. Hints covers bytes 198 to 209 of the part, so a cut at
    // 203 loses hints[0] too, although its four bytes are there.
    EXPECT_EQ(p.hints0, kept(15) ? 11 : 0);
    // Vectors in an array are read one by one, so corners[0] survives once its own 12 bytes are
    // present, even if corners[1] is cut.
    EXPECT_EQ(p.corner0x, cut >= field_at[18] + 12 ? -1.0f : 0.0f);
    // The last byte of the part is missing from each cut, so tiny is zero throughout.
    EXPECT_EQ(p.tiny, 0);
  }
}

TEST_F(StreamFieldsTest, EveryCutOfARecordFailsOrEndsAtARecord) {
  CountedRef<FieldProbe> a = FilledProbe(), b = FilledProbe();
  // Two records give one cut between them that may load; a single record would test only the cuts
  // inside it.
  ExpectEveryCutFailsOrEndsAtARecord({a.Get(), b.Get()});
}

TEST_F(StreamFieldsTest, DumpPartOpensWithTheLabelAndTheBasePart) {
  CountedRef<FieldProbe> probe = FilledProbe();
  probe->SetName("probe");
  std::unique_ptr<DumpTree> lazy(probe->BuildDumpTree(false));
  // Without expansion the node only remembers its object and holds no lines yet.
  EXPECT_TRUE(lazy->IsLazy());
  EXPECT_EQ(lazy->LazyObject(), probe.Get());
  std::unique_ptr<DumpTree> node(probe->BuildDumpTree(true));
  ASSERT_FALSE(node->IsLazy());
  // The label, then the two lines from the lambda.
  ASSERT_EQ(node->LineCount(), 3);
  std::unique_ptr<char[]> label(FormatTypeLabel(&kFieldProbeRecord, "probe"));
  EXPECT_STREQ(node->GetLine(0), label.get());
  std::unique_ptr<char[]> count(FormatInt("count =", -7)), on(FormatBool("on =", true));
  EXPECT_STREQ(node->GetLine(1), count.get());
  EXPECT_STREQ(node->GetLine(2), on.get());
  ASSERT_EQ(node->ChildCount(), 1);
  ASSERT_NE(node->ChildAt(0), nullptr);
  // Expanding a node goes one level deep: the base part stays lazy and carries the function that
  // would expand it.
  EXPECT_TRUE(node->ChildAt(0)->IsLazy());
  EXPECT_EQ(node->ChildAt(0)->LazyExpand(), &DumpPartOf<Object>);
}

// --- links, dump lines and parameters from one list ---

inline constexpr TypeRecord kLinkProbeRecord{TypeRecordAt(TypeIndex::Object), "OvkLinkProbe", false, true};
// Indexed by the value of mode, so 1 is dumped as ON.
constexpr const char* kModes[] = {"OFF", "ON"};

// A field, each link shape, the dump lines and the published fields, mixed.
class LinkProbe : public Object {
  QB_OBJECT_LINKED_AS(LinkProbe, &kLinkProbeRecord)

  int32_t count = 0;
  CountedRef<TestNode> first;
  float weight = 0.0f;
  CountedRef<TestNode> pair[2];
  // Holds no reference, so something else has to keep its target alive; in these tests the list
  // does.
  TestNode* buddy = nullptr;
  std::vector<CountedRef<TestNode>> list;
  int32_t mode = 0;
  Vector3f at;  // not stored

  static constexpr auto Fields() {
    // The wrappers nest and each adds one use of the member: Dumped gives it a line, Published an
    // ID, and Unstored keeps it out of the bytes. Their order is also the order of the dump lines,
    // so the blank falls between weight and mode.
    return StreamFields(Published(2001, Dumped("count =", &LinkProbe::count)), Link(&LinkProbe::first),
                        Published(2002, Dumped("weight =", &LinkProbe::weight)), Link(&LinkProbe::pair),
                        Link(&LinkProbe::buddy), DumpBlank(), Link(&LinkProbe::list),
                        Dumped("mode =", kModes, &LinkProbe::mode),
                        Published(2003, ParamKind::Float3, Dumped("at =", Unstored(&LinkProbe::at))));
  }

  // Publishing hands out the addresses of this object's members, so each instance has to do it for
  // itself.
  LinkProbe() { Fields().Publish(*this); }

 protected:
  ~LinkProbe() override = default;
};

// Here the links and the dump come from the list as well, so there is no BuildDumpTree written by
// hand as FieldProbe has.
QB_OBJECT_ENROLL(LinkProbe)
QB_STREAM_FIELDS_ONLY(LinkProbe, Object, LinkProbe::Fields())
QB_STREAM_LINKS_ONLY(LinkProbe, Object, LinkProbe::Fields())
QB_STREAM_DUMP_ONLY(LinkProbe, Object, LinkProbe::Fields())
int32_t LinkProbe::MemoryBytes() const { return ObjectMemoryBytes<LinkProbe>(*this); }

// Four fixed links and the list's count: 4 bytes each, from the list.
static_assert(LinkProbe::Fields().kBytes == 4 + 4 + 4 + 8 + 4 + 4 + 4);

class StreamLinksTest : public StreamFieldsTest {
 protected:
  static void SetUpTestSuite() {
    // This static function hides the base fixture's, which would otherwise not run for this suite.
    StreamFieldsTest::SetUpTestSuite();
    LinkProbe::EnrollFactory();
  }
};

// A probe linking four nodes, the first and the last twice; the buddy is the
// probe's list member, so the plain link has an owner.
CountedRef<LinkProbe> LinkedProbe(std::vector<CountedRef<TestNode>>& nodes) {
  CountedRef<LinkProbe> probe(new LinkProbe);
  for (int i = 0; i < 4; ++i) nodes.emplace_back(new TestNode);
  probe->count = 3;
  probe->first = nodes[0];
  probe->weight = 0.5f;
  probe->pair[0] = nodes[1];
  probe->pair[1] = nodes[0];
  probe->buddy = nodes[3].Get();
  // The empty slot in the middle shows that a null entry keeps its place and is not dropped.
  probe->list = {nodes[2], CountedRef<TestNode>(), nodes[3]};
  probe->mode = 1;
  return probe;
}

TEST_F(StreamLinksTest, LinksAreStoredQueuedResolvedAndCollectedInListOrder) {
  std::vector<CountedRef<TestNode>> nodes;
  CountedRef<LinkProbe> probe = LinkedProbe(nodes);
  std::vector<WrittenLink> links;
  ObjectStream saver;
  saver.Insert(probe.Get());
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  // The links are also reported as pairs of objects, so their order can be checked without
  // decoding the bytes.
  ASSERT_TRUE(saver.SaveToMemory(buffer, size, &links));
  // The registration follows the stored order: first, pair, buddy, list.
  saver.RegisterAll();
  const std::vector<const Object*> registered(saver.Registered().begin(), saver.Registered().end());
  // Each object is registered once, where it is first met: nodes[0] is not repeated for pair[1],
  // and nodes[3] comes before nodes[2] because buddy precedes the list.
  const std::vector<const Object*> expected_order = {probe.Get(), nodes[0].Get(), nodes[1].Get(), nodes[3].Get(),
                                                     nodes[2].Get()};
  EXPECT_EQ(registered, expected_order);
  saver.ClearRegistry();
  std::vector<const Object*> written;
  for (const WrittenLink& link : links) {
    // The nodes write links of their own, so only those leaving the probe are kept.
    if (link.from == probe.Get()) written.push_back(link.to);
  }
  // Repeats and nulls stay in this sequence, unlike in the registration, because each slot is
  // written. The leading null belongs to the Object part.
  const std::vector<const Object*> stored = {nullptr /* controller */, nodes[0].Get(), nodes[1].Get(), nodes[0].Get(),
                                             nodes[3].Get(),           nodes[2].Get(), nullptr,        nodes[3].Get()};
  EXPECT_EQ(written, stored);
  // The bytes, typed: links name the nodes' running numbers 2..5.
  TypedRecords typed;
  typed.TopLevel().Record("OvkLinkProbe", 1, nullptr, probe->GetId());
  // Numbers follow the registration order, with the probe as 1: nodes[0] is 2, nodes[1] is 3,
  // nodes[3] is 4 and nodes[2] is 5. A null link is 0, and the I32(3) in the middle is the list's
  // count.
  typed.I32(3).Link(2).F32(0.5f).Link(3).Link(2).Link(4).I32(3).Link(5).Link(0).Link(4).I32(1);
  const Bytes saved(buffer.get(), buffer.get() + size);
  ASSERT_GE(saved.size(), typed.Size());
  // Only the front of the file is compared, since the nodes' records follow the probe's.
  EXPECT_EQ(Bytes(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(typed.Size())), typed.Bytes());
  // Loading resolves each slot to its own target again.
  ObjectStream loader;
  ASSERT_TRUE(loader.LoadFromMemory(0, size, buffer.get()));
  LinkProbe* loaded = ObjectCast<LinkProbe>(loader.TopLevelAt(0));
  ASSERT_NE(loaded, nullptr);
  // Slots that shared a target before saving must share one again, not receive two copies.
  EXPECT_EQ(loaded->pair[1].Get(), loaded->first.Get());
  ASSERT_EQ(loaded->list.size(), 3u);
  EXPECT_NE(loaded->list[0].Get(), nullptr);
  EXPECT_EQ(loaded->list[1].Get(), nullptr);
  EXPECT_EQ(loaded->buddy, loaded->list[2].Get());
  EXPECT_NE(loaded->pair[0].Get(), loaded->first.Get());
  EXPECT_EQ(loaded->StreamBytes(), probe->StreamBytes());
  // The list's fixed size covers only the vector's count; its three links add 4 bytes each, 12 in
  // all.
  EXPECT_EQ(probe->StreamBytes(), probe->Object::StreamBytes() + LinkProbe::Fields().kBytes + 12);
  ExpectStreamRoundTrip({probe.Get()});
}

TEST_F(StreamLinksTest, ACountedListIsRefusedWhenItsCountPassesTheBytesLeft) {
  TypedRecords typed;
  typed.TopLevel().Record("OvkLinkProbe", 1);
  // The count promises three links, 12 bytes, but only two follow, 8 bytes. The load is refused
  // because of the count itself, not on reaching the end of the data.
  typed.I32(0).Link(0).F32(0).Link(0).Link(0).Link(0).I32(3).Link(0).Link(0);
  ObjectStream stream;
  EXPECT_FALSE(stream.LoadFromMemory(0, static_cast<int32_t>(typed.Size()), typed.Bytes().data()));
  EXPECT_EQ(stream.LoadError().kind, StreamLoadError::kCount);
}

TEST_F(StreamLinksTest, DumpLinesAndParametersComeFromTheList) {
  std::vector<CountedRef<TestNode>> nodes;
  CountedRef<LinkProbe> probe = LinkedProbe(nodes);
  probe->at = Vector3f(1, 2, 3);
  std::unique_ptr<DumpTree> node(probe->BuildDumpTree(true));
  // The label, count, weight, the blank, mode and at. Links add no lines, while at has one
  // although it is not stored.
  ASSERT_EQ(node->LineCount(), 6);
  std::unique_ptr<char[]> count(FormatInt("count =", 3)), weight(FormatFloat("weight =", 0.5f)),
      mode(FormatKeyword("mode =", kModes, 1)), at(FormatVector3("at =", Vector3f(1, 2, 3)));
  EXPECT_STREQ(node->GetLine(1), count.get());
  EXPECT_STREQ(node->GetLine(2), weight.get());
  EXPECT_STREQ(node->GetLine(3), "");
  EXPECT_STREQ(node->GetLine(4), mode.get());
  EXPECT_STREQ(node->GetLine(5), at.get());
  // Published under their IDs, with the kind of the member or the one given.
  EXPECT_EQ(probe->FindParameter(2001, ParamKind::Int32), &probe->count);
  EXPECT_EQ(probe->FindParameter(2002, ParamKind::Float), &probe->weight);
  EXPECT_EQ(probe->FindParameter(2003, ParamKind::Float3), &probe->at);
  // A lookup needs both the ID and the kind to match, so a float cannot be fetched as an int32.
  EXPECT_EQ(probe->FindParameter(2002, ParamKind::Int32), nullptr);
  // Mode is dumped but not published, so it is not among the three.
  EXPECT_EQ(probe->Parameters().size(), 3u);
}

}  // namespace
