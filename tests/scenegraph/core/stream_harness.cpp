/*
 * Saves an object graph, loads the bytes into a second stream, saves that again and compares
 * sizes, types, link IDs, links and bytes along the way. ExpectRegistryRoundTrips sends a default
 * object of each concrete class in the factory map through ExpectStreamRoundTrip, which calls Save
 * once per stream and lets Differences compare the two link maps. A stream's registration is state
 * that each step opens with RegisterAll and ends with ClearRegistry.
 */
#include "tests/scenegraph/core/stream_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "scenegraph/core/factory_map.h"

namespace {

// Gives 0 when fewer than four bytes are left, so a short stream shows up as a failed expectation
// and not as a read past the end.
uint32_t ReadU32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// For every object written, by its ID (which a load keeps): its type and
// the IDs its link fields name, in field order, 0 for an empty field.
using LinkStructure = std::map<int32_t, std::string>;

// Describes the saved graph as it goes: a node whose one child has ID 7 and whose last link is
// empty becomes "OvkTestNode 7 0".
std::vector<uint8_t> Save(ObjectStream& stream, LinkStructure& structure) {
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  std::vector<WrittenLink> links;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size, &links)) << "a class wrote other than its size or a link it did not collect";
  structure.clear();
  std::map<int32_t, const Object*> by_id;
  stream.RegisterAll();
  for (const Object* object : stream.Registered()) {
    EXPECT_TRUE(by_id.emplace(object->GetId(), object).second) << "two objects share ID " << object->GetId();
    structure[object->GetId()] = object->TypeRecordOf()->name;
  }
  stream.ClearRegistry();
  // Runs after the loop that assigns the type names, since an assignment would wipe out IDs
  // already appended.
  for (const WrittenLink& link : links) {
    structure[link.from->GetId()] += " " + std::to_string(link.to ? link.to->GetId() : 0);
  }
  return buffer ? std::vector<uint8_t>(buffer.get(), buffer.get() + size) : std::vector<uint8_t>{};
}

// Needs two passes: the first finds changed and missing objects, the second those that exist just
// after the load. An empty result means equal structures.
std::string Differences(const LinkStructure& before, const LinkStructure& after) {
  std::ostringstream text;
  for (const auto& [id, links] : before) {
    auto it = after.find(id);
    const std::string loaded = it == after.end() ? std::string("(missing)") : it->second;
    if (loaded != links) text << "\n  object " << id << ": saved " << links << ", loaded " << loaded;
  }
  for (const auto& [id, links] : after) {
    if (!before.count(id)) text << "\n  object " << id << ": not saved, loaded " << links;
  }
  return text.str();
}

}  // namespace

std::vector<uint8_t> ExpectStreamRoundTrip(const std::vector<Object*>& top_level) {
  ObjectStream out;
  for (Object* object : top_level) out.Insert(object);

  out.RegisterAll();
  // A copy, because ClearRegistry empties the stream's own list.
  const std::vector<Object*> registered = out.Registered();
  std::vector<const TypeRecord*> types;
  // 13 is the marker before a top-level record: a four-byte length and the nine characters of "Top
  // Level".
  int64_t expected_size = 13 * int64_t{out.TopLevelCount()};
  for (size_t i = 0; i < registered.size(); ++i) {
    EXPECT_EQ(out.LinkIdOf(registered[i]), i + 1);
    expected_size += registered[i]->StreamBytes();
    types.push_back(registered[i]->TypeRecordOf());
  }
  out.ClearRegistry();

  LinkStructure saved;
  std::vector<uint8_t> first = Save(out, saved);
  EXPECT_EQ(static_cast<int64_t>(first.size()), expected_size);

  // Each record starts with its type name and its own link ID.
  size_t at = 0;
  // For a lone OvkTestNode the record starts at 13, its name is 11 long, and so its link ID is at
  // 13 + 4 + 11 = 28.
  for (size_t i = 0; i < registered.size() && at < first.size(); ++i) {
    if (out.IsTopLevel(registered[i])) at += 13;
    const uint32_t name_length = ReadU32(first, at);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.data()) + at + 4,
                          std::min<size_t>(name_length, first.size() - at - 4)),
              registered[i]->TypeRecordOf()->name);
    EXPECT_EQ(ReadU32(first, at + 4 + name_length), i + 1) << "record " << i;
    at += static_cast<size_t>(registered[i]->StreamBytes());
  }

  ObjectStream in;
  EXPECT_TRUE(in.LoadFromMemory(0, static_cast<int32_t>(first.size()), first.data()));
  EXPECT_EQ(in.TopLevelCount(), out.TopLevelCount());
  in.RegisterAll();
  EXPECT_EQ(in.Registered().size(), registered.size());
  // Bounded by both lists, as a differing count above is reported without ending the function.
  for (size_t i = 0; i < in.Registered().size() && i < types.size(); ++i) {
    EXPECT_EQ(in.Registered()[i]->TypeRecordOf(), types[i]) << "object " << i;
  }
  in.ClearRegistry();
  LinkStructure loaded;
  std::vector<uint8_t> second = Save(in, loaded);
  const std::string differences = Differences(saved, loaded);
  EXPECT_TRUE(differences.empty()) << "the link structure of the loaded objects differs:" << differences;
  EXPECT_EQ(first, second);
  return first;
}

void ExpectRegistryRoundTrips() {
  for (const auto& [name, entry] : FactoryMap()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.compare(0, 3, "Ovk"), 0);
    ObjectStream empty;
    if (entry.construct == nullptr) {
      // Abstract: the stream factory reads nothing and creates nothing.
      EXPECT_EQ(entry.stream_factory(empty), nullptr);
      EXPECT_EQ(empty.Position(), 0);
      continue;
    }
    Object* object = entry.construct();
    ASSERT_NE(object, nullptr);
    const TypeRecord* record = object->TypeRecordOf();
    EXPECT_EQ(name, record->name);
    EXPECT_NE(record->base, nullptr);
    EXPECT_TRUE(object->HasBaseType(Object::TYPE));
    EXPECT_FALSE(record->abstract);
    // A new object starts with no references; this one owns it beyond the end of the round trip,
    // whose stream drops its own.
    CountedRef<Object> hold(object);
    ExpectStreamRoundTrip({object});
  }
}
