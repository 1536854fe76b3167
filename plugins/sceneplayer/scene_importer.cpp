#include "plugins/sceneplayer/scene_importer.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/io/field_io.h"
#include "engine/model/time_context.h"
#include "platform/load_boundary.h"
#include "plugins/sceneplayer/scene_time.h"
#include "plugins/sceneplayer/scene_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"

namespace {

constexpr const char* kExtensions[] = {"kvo"};
constexpr const char* kClassName = "ZRK KVO Scene";

// Every spatial below the root, depth first, each before its own children,
// children in slot order; the root itself is not visited.
template <class Visit>
void for_each_below(Node* root, Visit&& visit) {
  if (root == nullptr) return;
  // (node, next slot) pairs: the walk needs no recursion however deep the tree.
  std::vector<std::pair<Node*, int32_t>> pending{{root, 0}};
  while (!pending.empty()) {
    auto& [node, slot] = pending.back();
    if (slot >= node->GetQuantity()) {
      pending.pop_back();
      continue;
    }
    CountedRef<Spatial> child = node->ChildAt(slot++);
    if (!child) continue;
    visit(child.Get());
    if (Node* inner = ObjectCast<Node>(child.Get())) pending.emplace_back(inner, 0);
  }
}

// A stream whose top-level list holds the scene, for the registration walks.
struct SceneWalkS {
  explicit SceneWalkS(Node* root) {
    if (root) stream.Insert(root);
  }
  ObjectStream stream;
};

// Registers and prepares everything a stream reaches: buffer kinds chosen,
// missing normals computed. Both callers drop the stream right after, so the
// registration is left to end with it.
void prepare_all(ObjectStream& stream) {
  stream.RegisterAll();
  stream.PrepareAll();
}

}  // namespace

void bind_imported_scene(Node* root, FileInterfaceC* files) {
  if (root == nullptr) return;
  SceneWalkS walk(root);
  PlayerContext context;
  context.InitForExport(files, sceneplayer::own_time_context());
  PlayerContextScope published(&context);
  sceneplayer::begin_timing_pass();
  walk.stream.BindPlayerResources(&context);
  prepare_all(walk.stream);
}

constexpr PluginClass::ClassInfoS KVOSceneDescC::info{
    PluginClass::CLASS_TYPE_FILE_IMPORTER,
    plugin_class_id(9),
    SuperClassIdC(class_ids::kSuperImportable),
    kClassName,
    "ZRK KVO Scene Importer",
    "res://KVOSceneHelp.html",
    kExtensions,
    1,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {
constinit KVOSceneDescC kvo_scene_descriptor;
}  // namespace

DataBlockC* KVOSceneDescC::create() { return new (std::nothrow) KVOSceneImporterC; }
PluginClass::ClassDescC* kvo_scene_desc() { return &kvo_scene_descriptor; }

KVOSceneImporterC::KVOSceneImporterC() {}
KVOSceneImporterC::KVOSceneImporterC(EditableC* source) : ImportableC(source) {}
KVOSceneImporterC::~KVOSceneImporterC() {}

KVOSceneImporterC* KVOSceneImporterC::create() { return new (std::nothrow) KVOSceneImporterC; }
KVOSceneImporterC* KVOSceneImporterC::create_from(EditableC* source) {
  return new (std::nothrow) KVOSceneImporterC(source);
}

void KVOSceneImporterC::copy(const EditableC*) {}

void KVOSceneImporterC::restore(const EditableC* other) {
  const auto& o = *static_cast<const KVOSceneImporterC*>(other);
  if (&o == this) return;
  file_name_ = o.file_name_;
  file_references_ = o.file_references_;
  for (int i = 1; i < 4; ++i) values_[i] = o.values_[i];
}

int KVOSceneImporterC::save(FileSaverC* saver) {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  {
    PlayerContext context;
    context.InitForSave();
    PlayerContextScope published(&context);
    SceneWalkS walk(root_.Get());
    // Built before anything is written: an entry cut after its values would
    // load back as an empty scene.
    if (!walk.stream.SaveToMemory(bytes, size)) return 4;
  }
  FieldWriterC out(saver);
  out.begin(kValuesChunk, kChunkVersion);
  out.put_string(file_name_.c_str());
  for (int32_t value : values_) out.put(value);
  out.end();
  out.begin(kStreamChunk, kChunkVersion);
  out.put(uint32_t(size));
  if (out.ok() && size > 0) out.keep(saver->write(bytes.get(), uint32_t(size)));
  out.end();
  return out.result();
}

int KVOSceneImporterC::load(FileLoaderC* loader) {
  root_.Reset();
  cameras_.clear();
  int code = 0;
  {
    PlayerContext context;
    context.InitForLoad();
    PlayerContextScope published(&context);
    code = for_each_chunk(loader, [&] {
      if (loader->get_chunk_version() != kChunkVersion) return 0;
      switch (loader->get_chunk_id()) {
        case kValuesChunk: {
          FieldReaderC in(loader);
          char name[kNameCapacity];
          in.get_string(name, sizeof name);
          int32_t values[4];
          for (int32_t& value : values) value = in.get<int32_t>();
          if (!in.ok()) return in.result();
          file_name_ = name;
          for (int i = 0; i < 4; ++i) values_[i] = values[i];
          return 0;
        }
        case kStreamChunk:
          return load_stream(loader);
      }
      return 0;
    });
  }
  // The list points into the tree that is there now, also after a failure.
  rebuild_camera_list();
  return code;
}

int KVOSceneImporterC::load_stream(FileLoaderC* loader) {
  FieldReaderC in(loader);
  const uint32_t size = in.get<uint32_t>();
  if (!in.ok()) return in.result();
  // A forged count is refused before anything is allocated.
  if (size > loader->get_chunk_size() - 4 || size > uint32_t(INT32_MAX)) return 5;
  // A memory reader (the composition embedded in the player) hands out the
  // stored bytes themselves; other readers copy them into a buffer of ours.
  std::unique_ptr<uint8_t[]> copy;
  const uint8_t* bytes = loader->view(size);
  if (bytes == nullptr) {
    copy.reset(new (std::nothrow) uint8_t[size ? size : 1]);
    if (!copy) return 5;
    if (size > 0) {
      const int code = loader->read(copy.get(), size);
      if (code != 0) return code;
    }
    bytes = copy.get();
  }
  ObjectStream stream;
  // A count lowered to a record's end loads the records before it, their
  // links into the rest null, as a bare stream cut there does.
  if (!stream.LoadWholeFromMemory(0, int32_t(size), bytes)) {
    char message[kNameCapacity + 64];
    std::snprintf(message, sizeof message, "- Load KVO Scene: the scene stored for '%s' cannot be read.",
                  file_name_.c_str());
    loader->add_message(message);
    return 5;
  }
  // Another first object leaves the scene empty; that is no failure.
  root_ = ObjectCast<Node>(stream.TopLevelAt(0));
  prepare_all(stream);
  return 0;
}

const char* KVOSceneImporterC::get_file_name() { return file_name_.c_str(); }

bool KVOSceneImporterC::import_file(const char* path, FileInterfaceC* files) {
  // A file larger than the memory left is refused as a broken one is.
  const int imported = platform::within_load_boundary(-1, [&] { return import_whole_file(path, files) ? 1 : 0; });
  if (imported != -1) return imported == 1;
  root_.Reset();
  cameras_.clear();
  return false;
}

bool KVOSceneImporterC::import_whole_file(const char* path, FileInterfaceC* files) {
  opengl::gl_start();
  root_.Reset();
  cameras_.clear();
  file_name_ = path ? path : "";
  {
    ObjectStream stream;
    // Links to records the file does not hold load as null.
    if (!stream.LoadWholeFromFile(path)) return false;
    // The stream's other top-level objects die with it.
    root_ = ObjectCast<Node>(stream.TopLevelAt(0));
  }
  if (!root_) return false;
  bind_imported_scene(root_.Get(), files);
  return rebuild_camera_list();
}

bool KVOSceneImporterC::show_properties(DeviceContextC* devices, TimeContextC* time_context, void*) {
  if (!root_ || devices == nullptr || devices->find_by_class(CLASS_OPENGL_DEVICEDRIVER) == nullptr) return false;
  sceneplayer::adopt_time_context(time_context);
  return sceneplayer::show_scene_tree(file_name_.c_str(), root_.Get());
}

bool KVOSceneImporterC::is_animated() { return true; }

int KVOSceneImporterC::initialize(int, DeviceContextC*, TimeContextC* time_context) {
  sceneplayer::adopt_time_context(time_context);
  opengl::gl_start();
  sceneplayer::begin_timing_pass();
  return 0;
}

int KVOSceneImporterC::get_file_reference_count() {
  file_references_.clear();
  if (root_) {
    SceneWalkS walk(root_.Get());
    walk.stream.CollectFileReferences(file_references_);
  }
  return int(file_references_.size());
}

FileHandleC* KVOSceneImporterC::get_file_reference(int index) {
  if (index < 0 || size_t(index) >= file_references_.size()) return nullptr;
  return file_references_[size_t(index)];
}

SuperClassIdC KVOSceneImporterC::get_super_class_id() { return IMPORTABLE_SUPERCLASS_ID; }
ClassIdC KVOSceneImporterC::get_class_id() { return CLASS_KVO_SCENE_IMPORT; }
const char* KVOSceneImporterC::get_class_name() { return kClassName; }

const char* KVOSceneImporterC::info_text() {
  int32_t count = 0;
  for_each_below(root_.Get(), [&](Spatial*) { ++count; });
  SceneWalkS walk(root_.Get());
  const int32_t disk = walk.stream.StreamBytes();
  const int32_t memory = walk.stream.MemoryBytes();
  std::snprintf(info_, sizeof info_, "%d nodes | disk %.2fKB | mem %.2fKB", count, disk / 1024.0, memory / 1024.0);
  return info_;
}

void KVOSceneImporterC::prepare_frame(int, DeviceContextC*, TimeContextC*) {}

int KVOSceneImporterC::get_duration(TimeContextC* time_context) {
  sceneplayer::adopt_time_context(time_context);
  // A new importer has rate 0: no length rather than an infinite one.
  if (values_[0] <= 0) return 0;
  const double span = double(int64_t(values_[3]) - int64_t(values_[2]));
  const double ticks = sceneplayer::own_time_context()->to_ticks(span, double(values_[0]));
  if (std::isnan(ticks)) return 0;
  if (ticks >= 2147483647.0) return INT32_MAX;
  if (ticks <= -2147483648.0) return INT32_MIN;
  return int(ticks);
}

float KVOSceneImporterC::get_start_time(TimeContextC* time_context) {
  sceneplayer::adopt_time_context(time_context);
  return float(values_[2]);
}

float KVOSceneImporterC::get_end_time(TimeContextC* time_context) {
  sceneplayer::adopt_time_context(time_context);
  return float(values_[3]);
}

ClassIdC KVOSceneImporterC::get_default_effect_class() { return CLASS_KVO_PLAYER_EFFECT; }

void KVOSceneImporterC::get_values(int32_t* rate, int32_t* second, int32_t* start, int32_t* end) {
  int32_t* out[4] = {rate, second, start, end};
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = values_[i];
}

bool KVOSceneImporterC::rebuild_camera_list() {
  cameras_.clear();
  for_each_below(root_.Get(), [&](Spatial* spatial) {
    if (CameraNode* camera = ObjectCast<CameraNode>(spatial)) cameras_.push_back(camera);
  });
  return true;
}

CountedRef<Node> KVOSceneImporterC::get_root() { return root_; }
int KVOSceneImporterC::get_camera_count() { return int(cameras_.size()); }

CameraNode* KVOSceneImporterC::get_camera(int index) {
  if (index < 0 || size_t(index) >= cameras_.size()) return nullptr;
  return cameras_[size_t(index)];
}

void KVOSceneImporterC::set_values(int32_t rate, int32_t second, int32_t start, int32_t end) {
  values_[0] = rate;
  values_[1] = second;
  values_[2] = start;
  values_[3] = end;
}

void KVOSceneImporterC::set_root(Node* root, const char* file_name) {
  root_ = root;
  file_name_ = file_name ? file_name : "";
  rebuild_camera_list();
}
