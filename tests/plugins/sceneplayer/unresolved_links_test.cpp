// Links whose ID no record of the stream carries load as null, for every
// link field of every registered class: the stream loads through the load
// the importer and quenbrath-inspect share, the field is null afterwards, and
// the imported scene refreshes and draws a frame. Writers leave out the
// records of empty containers while their IDs stay in the records that name
// them, so these are routine streams, not broken ones.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/spatial.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/plugins/sceneplayer/playing_scene.h"
#include "tests/scenegraph/scene/typed_records.h"
#include "tools/inspect/scene_stream.h"

namespace {

using importer_test::Bytes;
using importer_test::new_importer;
using importer_test::put_word;
using importer_test::write_bytes;
using test_support::Released;

struct SavedLinks {
  Bytes bytes;
  std::vector<WrittenLink> links;
};

SavedLinks save_with_links(const std::vector<Object*>& top_level) {
  ObjectStream stream;
  for (Object* object : top_level) stream.Insert(object);
  std::unique_ptr<uint8_t[]> buffer;
  int32_t size = 0;
  SavedLinks saved;
  EXPECT_TRUE(stream.SaveToMemory(buffer, size, &saved.links));
  if (buffer) saved.bytes.assign(buffer.get(), buffer.get() + size);
  return saved;
}

// For every object written, by its ID (which a load keeps): the IDs of the
// objects its link fields name, in field order, 0 for an empty field.
std::map<int32_t, std::vector<int32_t>> link_targets(const std::vector<WrittenLink>& links) {
  std::map<int32_t, std::vector<int32_t>> targets;
  for (const WrittenLink& link : links) targets[link.from->GetId()].push_back(link.to ? link.to->GetId() : 0);
  return targets;
}

// One link field to point at no record: the stream it sits in and where.
struct LinkCase {
  std::string label;
  Bytes bytes;
  int32_t offset;
  int32_t from_id;
  size_t field;   // among the from object's link fields
  int32_t to_id;  // what the field named, 0 for none
};


// The scene builders' scenes, and for every registered concrete class a
// default object under a root node (a spatial as its child, a controller as
// its controller, anything else as a top-level object of its own). Each
// link field of each class is taken once, the first time it is met.
std::vector<LinkCase> every_link_kind() {
  std::vector<std::pair<std::string, std::vector<CountedRef<Object>>>> sources;
  for (const make_scene::NamedSceneS& scene : make_scene::NamedScenes()) {
    sources.push_back({scene.name, {CountedRef<Object>(scene.build().Get())}});
  }
  for (const auto& [name, entry] : FactoryMap()) {
    if (entry.construct == nullptr) continue;
    CountedRef<Object> object(entry.construct());
    if (!object) continue;
    CountedRef<Node> root = make_scene::Group("Root", {});
    std::vector<CountedRef<Object>> top_level{CountedRef<Object>(root.Get())};
    if (auto* spatial = ObjectCast<Spatial>(object.Get())) {
      root->InsertChild(spatial);
    } else if (auto* controller = ObjectCast<Controller>(object.Get())) {
      root->AttachController(controller);
    } else {
      top_level.push_back(object);
    }
    sources.push_back({name, std::move(top_level)});
  }
  std::vector<LinkCase> cases;
  std::set<std::pair<std::string, size_t>> seen;
  for (const auto& [source, objects] : sources) {
    std::vector<Object*> top_level;
    for (const CountedRef<Object>& object : objects) top_level.push_back(object.Get());
    const SavedLinks saved = save_with_links(top_level);
    std::map<const Object*, size_t> fields;
    for (const WrittenLink& link : saved.links) {
      const size_t field = fields[link.from]++;
      const std::string type = link.from->TypeRecordOf()->name;
      if (!seen.insert({type, field}).second) continue;
      cases.push_back({source + ": " + type + " link " + std::to_string(field), saved.bytes, link.offset,
                       link.from->GetId(), field, link.to ? link.to->GetId() : 0});
    }
  }
  return cases;
}

using UnresolvedLinks = importer_test::PlayingScene;

TEST_F(UnresolvedLinks, EveryLinkKindOfEveryClassLoadsNullAndPlays) {
  const std::vector<LinkCase> cases = every_link_kind();
  std::set<std::string> types;
  for (const LinkCase& c : cases) {
    const size_t type = c.label.find(": ") + 2;
    types.insert(c.label.substr(type, c.label.find(" link ") - type));
  }
  EXPECT_GT(cases.size(), 100u);
  const std::string path = folder_.file("case.kvo");
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    Bytes records = c.bytes;
    // An ID past every record's: no record carries it.
    put_word(records, size_t(c.offset), 0x00FFFFF1u);
    {
      ObjectStream stream;
      const bool loaded = stream.LoadWholeFromMemory(0, int32_t(records.size()), records.data());
      const std::string type = c.label.substr(c.label.find(": ") + 2, c.label.find(" link ") - c.label.find(": ") - 2);
      EXPECT_TRUE(loaded) << "load error kind " << stream.LoadError().kind << " in a " << stream.LoadError().type
                          << " record";
      if (!loaded) continue;
      EXPECT_EQ(stream.UnresolvedLinks(), 1);
      std::unique_ptr<uint8_t[]> buffer;
      int32_t size = 0;
      std::vector<WrittenLink> links;
      ASSERT_TRUE(stream.SaveToMemory(buffer, size, &links));
      const auto targets = link_targets(links);
      const auto it = targets.find(c.from_id);
      EXPECT_NE(it, targets.end()) << "the object with the link is gone";
      // A list that leaves out null entries comes back shorter; an effect's
      // owner link is set again by the owner's chain.
      if (it != targets.end() && c.field < it->second.size()) {
        const int32_t now = it->second[c.field];
        EXPECT_TRUE(now == 0 || (type.rfind("OvkEffect", 0) == 0 && now == c.to_id)) << now;
      }
    }
    Bytes file(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
    file.insert(file.end(), records.begin(), records.end());
    write_bytes(path, file);
    EXPECT_EQ(dump_scene_stream(path.c_str(), {}, sink, sink), 0);
    StreamDumpOptions import;
    import.import = true;
    EXPECT_EQ(dump_scene_stream(path.c_str(), import, sink, sink), 0);
    Released<KVOSceneImporterC> importer = new_importer();
    EXPECT_TRUE(importer->import_file(path.c_str(), nullptr));
    if (!importer->get_root()) continue;
    for (float seconds : {0.0f, 0.5f}) play(importer->get_root().Get(), seconds);
  }
  std::fclose(sink);
  std::printf("%zu link fields of %zu classes\n", cases.size(), types.size());
}

// A scene typed record by record as the format's collect rule writes it: a
// mesh whose empty normal, colour and texture containers keep their IDs in
// its record while no record of theirs is written.
TEST_F(UnresolvedLinks, EmptyContainersKeptByIdentityLoadInThePlayerAndInInspect) {
  auto spatial_part = [](TypedRecords& r) {
    r.F32s({1, 0, 0, 0}).F32s({0, 0, 0}).F32s({1, 1, 1}).F32s({1, 0, 0, 0});  // local rotate, translate, scale, scale rotation
    r.Bool(true);
    r.F32s({1, 0, 0, 0}).F32s({0, 0, 0}).F32s({1, 1, 1}).F32s({1, 0, 0, 0});  // the offset's
    r.Link(0).I32(0);                                                         // no effect, no states
  };
  TypedRecords r;
  r.TopLevel().Record("OvkNode", 1, "Root", 10);
  spatial_part(r);
  r.I32(1).I32(1).Link(2);  // grow-by, one child slot
  r.Record("OvkTriMesh", 2, "Quad", 11);
  spatial_part(r);
  r.I32(4).F32s({0.5f, 0.5f, 0, 0.75f});
  r.Link(3).Link(5).Link(6);       // vertices; normals and colours empty
  r.Link(7).Link(8).Link(9).Link(10).Link(11);  // texture sets 0 to 3 and bump coordinates, empty
  r.I32s({0, 0, 0, 0});            // no shaders
  r.I32(2).I32(0).Link(4).Link(0);  // triangles, primitive type, indices, no smoothing groups
  r.Record("OvkSmartVector3fDataContainer", 3).I32(4).F32s({-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0});
  r.Record("OvkSmartIntDataContainer", 4).I32(6).I32s({0, 1, 2, 0, 2, 3});
  {
    ObjectStream stream;
    ASSERT_TRUE(stream.LoadWholeFromMemory(0, int32_t(r.Size()), r.Bytes().data()));
    EXPECT_EQ(stream.UnresolvedLinks(), 7);
    auto* root = ObjectCast<Node>(stream.TopLevelAt(0));
    ASSERT_NE(root, nullptr);
    auto* mesh = ObjectCast<TriMesh>(root->ChildAt(0).Get());
    ASSERT_NE(mesh, nullptr);
    ASSERT_TRUE(mesh->vertices);
    ASSERT_TRUE(mesh->indices);
    EXPECT_FALSE(mesh->normals);
    EXPECT_FALSE(mesh->colors);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(mesh->textures[i]);
    EXPECT_FALSE(mesh->bumpTextures);
  }
  Bytes file(kStreamHeader, kStreamHeader + kStreamHeaderBytes);
  file.insert(file.end(), r.Bytes().begin(), r.Bytes().end());
  const std::string path = folder_.file("typed.kvo");
  write_bytes(path, file);
  std::FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(dump_scene_stream(path.c_str(), {}, sink, sink), 0);
  std::fclose(sink);
  Released<KVOSceneImporterC> importer = new_importer();
  ASSERT_TRUE(importer->import_file(path.c_str(), nullptr));
  ASSERT_TRUE(importer->get_root());
  play(importer->get_root().Get(), 0.5f);
}

}  // namespace
