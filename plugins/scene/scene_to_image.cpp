/*
 * Draws a linked composition into an off-screen buffer shared by instances of equal rounded size,
 * then offers that buffer as a texture. Creating or destroying a listed instance, or setting a
 * flag, marks the shared table as out of date. The next rebuild, at playback start or at the head
 * of prepare_frame, gives each instance an index into the table and makes the missing buffers.
 * prepare_frame then draws through that index and bind_texture_with_flags reads through it, so a
 * frame has to be prepared before its texture is bound.
 */
#include "plugins/scene/scene_to_image.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/scene.h"
#include "plugins/image/image_rescale.h"
#include "plugins/scene/nested_play.h"
#include "plugins/scene/scene_import.h"

namespace {

constexpr uint32_t kLinkChunk = 0x1000;
constexpr int kClearAll = 15;
constexpr int kKeepTexture = 1;

// Shared by all instances: the next info_text call with a composition overwrites the text an
// earlier caller still points to.
char info_buffer[256];

// The largest buffer side the device can make: the renderbuffer limit of the
// OpenGL driver when a context answers it, else the largest window side.
int64_t buffer_side_limit(GraphicsDeviceC* device) {
  // The OpenGL query is made for that driver class alone. The variable starts at 0, so a query
  // that writes nothing falls through to the window limit.
  if (device && device->get_class_id() == CLASS_OPENGL_DEVICEDRIVER) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (largest > 0) return largest;
  }
  return kMaxWindowSide;
}

}  // namespace

struct SceneToImageTableS {
  // An entry holds the table's one reference to its buffer, or null when no buffer could be made.
  // Instances refer to entries by index and own nothing.
  struct EntryS {
    BufferInterfaceC* buffer;
    int width, height;
  };

  std::vector<SceneToImageImportC*> instances;
  std::vector<EntryS> entries;
  // Buffers enclosing prepare_frame calls are drawing into, outermost first.
  std::vector<BufferInterfaceC*> held;
  // False asks the next rebuild to work; true makes it return at once, which keeps the call in
  // every prepare_frame cheap.
  bool built = false;

  static SceneToImageTableS& get() {
    static SceneToImageTableS table;
    return table;
  }

  // Emptying the table also puts every index that instances still hold out of range, so buffer_at
  // answers null for them.
  void release_all() {
    for (EntryS& entry : entries)
      if (entry.buffer) entry.buffer->release();
    entries.clear();
  }

  // The entry of that size in the table being built, appended when missing.
  static int entry_for(std::vector<EntryS>& table, int width, int height) {
    // Two instances that both round to 512 x 256 get the same index and so draw into one buffer.
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].width == width && table[i].height == height) return int(i);
    table.push_back({nullptr, width, height});
    return int(table.size() - 1);
  }

  // Works in three steps: give each usable instance an entry in a fresh table, move over old
  // buffers of the same size, then create what is still missing. While an enclosing prepare_frame
  // holds a buffer nothing is touched, since that buffer could be released under it; built stays
  // false, so a later call does the work.
  void rebuild(DeviceContextC* devices) {
    if (built || !held.empty()) return;
    built = true;
    GraphicsDeviceC* device = graphics_device_of(devices);
    const int64_t limit = buffer_side_limit(device);
    std::vector<EntryS> fresh;
    for (SceneToImageImportC* instance : instances) {
      // An instance passed over keeps no index: an old one could name another entry now.
      instance->buffer_index_ = -1;
      if (instance->get_flag() == 0) continue;
      SceneC* scene = instance->linked_scene();
      if (!scene || scene->get_layout_width() <= 0 || scene->get_layout_height() <= 0) continue;
      // The sides stay in 64 bits until they have passed the limit, and only then are narrowed to
      // int. An instance over the limit keeps index -1 and draws nothing.
      const int64_t width = nearest_power_of_two(scene->get_layout_width());
      const int64_t height = nearest_power_of_two(scene->get_layout_height());
      if (width > limit || height > limit) continue;
      instance->buffer_index_ = entry_for(fresh, int(width), int(height));
    }
    // With old sizes 512 x 512 and 256 x 256 and fresh sizes 256 x 256 and 1024 x 512, the 256
    // buffer moves over, the 512 one is released below and the 1024 x 512 one is created.
    for (EntryS& entry : fresh) {
      for (EntryS& old : entries) {
        if (!old.buffer || old.width != entry.width || old.height != entry.height) continue;
        entry.buffer = old.buffer;
        // Ownership moves with the pointer; without this null, release_all would release the
        // buffer the fresh entry now uses.
        old.buffer = nullptr;
        break;
      }
    }
    // What was not taken over is released before new buffers are created, so the old and new sets
    // need not exist together.
    release_all();
    entries.swap(fresh);
    if (!device) return;
    for (EntryS& entry : entries) {
      if (entry.buffer) continue;
      BufferInterfaceC* buffer = device->create_buffer();
      // A buffer that fails to initialize is given back and its entry stays with null, so the
      // indices already handed out remain right.
      if (buffer && !buffer->init(kKeepTexture, entry.width, entry.height)) {
        buffer->release();
        buffer = nullptr;
      }
      entry.buffer = buffer;
    }
  }

  bool is_held(BufferInterfaceC* buffer) const {
    return std::find(held.begin(), held.end(), buffer) != held.end();
  }
};

namespace {

// Marks a buffer as drawn into for the length of a prepare_frame.
class HoldBufferC {
 public:
  // Calls nest, so held works as a stack: the destructor takes off the buffer this object put on,
  // on every way out of prepare_frame. A copy would take off one too many, hence the deleted
  // operations.
  explicit HoldBufferC(BufferInterfaceC* buffer) { SceneToImageTableS::get().held.push_back(buffer); }
  ~HoldBufferC() { SceneToImageTableS::get().held.pop_back(); }
  HoldBufferC(const HoldBufferC&) = delete;
  HoldBufferC& operator=(const HoldBufferC&) = delete;
};

}  // namespace

namespace scene_to_image {

int buffer_count() { return int(SceneToImageTableS::get().entries.size()); }

BufferInterfaceC* buffer_at(int index) {
  auto& entries = SceneToImageTableS::get().entries;
  // The sign is tested before the cast, so the index -1 of an instance without an entry gives
  // null.
  return index >= 0 && size_t(index) < entries.size() ? entries[size_t(index)].buffer : nullptr;
}

bool buffer_size(int index, int* width, int* height) {
  auto& entries = SceneToImageTableS::get().entries;
  if (index < 0 || size_t(index) >= entries.size()) return false;
  *width = entries[size_t(index)].width;
  *height = entries[size_t(index)].height;
  return true;
}

int instance_count() { return int(SceneToImageTableS::get().instances.size()); }

}  // namespace scene_to_image

// The new instance has index -1 until the next rebuild, which the cleared flag asks for.
SceneToImageImportC::SceneToImageImportC() {
  SceneToImageTableS& table = SceneToImageTableS::get();
  table.instances.push_back(this);
  table.built = false;
  listed_ = true;
}

// listed_ stays false, so rebuild passes a snapshot by and the destructor leaves the table alone.
SceneToImageImportC::SceneToImageImportC(EditableC* source) : ImageImportableC(source) {}

SceneToImageImportC::~SceneToImageImportC() {
  if (!listed_) return;
  SceneToImageTableS& table = SceneToImageTableS::get();
  table.instances.erase(std::remove(table.instances.begin(), table.instances.end(), this), table.instances.end());
  // The last listed instance takes the buffers with it; built needs no reset then, because the
  // next listed constructor clears it. Otherwise the buffers stay until the next rebuild sorts out
  // which are still used.
  if (table.instances.empty())
    table.release_all();
  else
    table.built = false;
}

SceneToImageImportC* SceneToImageImportC::create() { return new (std::nothrow) SceneToImageImportC; }
SceneToImageImportC* SceneToImageImportC::create_from(EditableC* source) {
  return new (std::nothrow) SceneToImageImportC(source);
}

int SceneToImageImportC::set_flag(int flag) {
  const int result = ImageImportableC::set_flag(flag);
  SceneToImageTableS::get().built = false;
  return result;
}

// listed_ is left out on purpose of the rule that membership follows the constructor: copying it
// would make the destructor's choice wrong.
void SceneToImageImportC::copy(const EditableC* other) {
  const SceneToImageImportC* o = static_cast<const SceneToImageImportC*>(other);
  linked_ = o->linked_;
  name_ = o->name_;
  buffer_index_ = o->buffer_index_;
}

void SceneToImageImportC::restore(const EditableC* other) { copy(other); }

int SceneToImageImportC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  // The name comes first and the index second; load reads them in this order under the same chunk
  // ID and version.
  out.begin(kLinkChunk, 1);
  out.put_string(name_.c_str());
  out.put(int32_t(linked_ ? linked_->get_save_index() : -1));
  out.end();
  return out.result();
}

int SceneToImageImportC::load(FileLoaderC* loader) {
  return for_each_chunk(loader, [&] {
    if (loader->get_chunk_id() != kLinkChunk || loader->get_chunk_version() != 1) return 0;
    FieldReaderC in(loader);
    char name[kNameCapacity];
    in.get_string(name, sizeof name);
    const int32_t index = in.get<int32_t>();
    // Name and link change only when both fields were read, so a chunk that ends early leaves them
    // as they were.
    if (in.ok()) {
      name_ = name;
      // The loader is given the address of linked_, so this object has to stay in place until the
      // link is patched.
      if (index != -1) loader->add_patch(&linked_, index);
    }
    return in.result();
  });
}

const char* SceneToImageImportC::get_file_name() { return name_.c_str(); }
bool SceneToImageImportC::import_file(const char*, FileInterfaceC*) { return false; }

bool SceneToImageImportC::create_new(void*) {
  name_ = "Scene to Image";
  return true;
}

bool SceneToImageImportC::show_properties(DeviceContextC*, TimeContextC*, void*) { return true; }
bool SceneToImageImportC::is_animated() { return true; }

int SceneToImageImportC::initialize(int reason, DeviceContextC* devices, TimeContextC*) {
  // Making the buffers at playback start spares the first frame that work; prepare_frame repeats
  // the call for changes made since.
  if (reason == kInitPlaybackStart) SceneToImageTableS::get().rebuild(devices);
  return 0;
}

int SceneToImageImportC::get_file_reference_count() { return linked_ ? 1 : 0; }
FileHandleC* SceneToImageImportC::get_file_reference(int index) { return index == 0 ? linked_ : nullptr; }
SuperClassIdC SceneToImageImportC::get_super_class_id() { return IMAGE_IMPORTABLE_SUPERCLASS_ID; }
ClassIdC SceneToImageImportC::get_class_id() { return CLASS_SCENE_TO_IMAGE_IMPORT; }
const char* SceneToImageImportC::get_class_name() { return "Scene to Image"; }

const char* SceneToImageImportC::info_text() {
  if (SceneC* scene = linked_scene())
    std::snprintf(info_buffer, sizeof info_buffer, "%d x %d", scene->get_layout_width(), scene->get_layout_height());
  return info_buffer;
}

SceneC* SceneToImageImportC::linked_scene() const { return scene_of(linked_); }

BufferInterfaceC* SceneToImageImportC::buffer() const { return scene_to_image::buffer_at(buffer_index_); }

void SceneToImageImportC::prepare_frame(int time, DeviceContextC* devices, TimeContextC* time_context) {
  SceneToImageTableS& table = SceneToImageTableS::get();
  // Has to come before buffer(), since a rebuild can change this instance's index and release the
  // buffer of the old one.
  table.rebuild(devices);
  SceneC* scene = linked_scene();
  BufferInterfaceC* target = buffer();
  GraphicsDeviceC* device = graphics_device_of(devices);
  // A buffer an enclosing prepare_frame draws into would be cleared under its picture.
  if (!scene || !target || !device || table.is_held(target)) return;
  // Entered before the device is touched, so a composition that is already playing is refused with
  // no state to put back.
  NestedPlayC play(scene);
  if (!play.entered()) return;
  HoldBufferC hold(target);
  // When calls nest, previous is the enclosing call's target, and each return below binds it
  // again.
  BufferInterfaceC* previous = device->bind_buffer(target);
  auto* viewport = static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID));
  if (target->get_state() == 1 || !viewport) {
    device->bind_buffer(previous);
    return;
  }
  // Copied by value, because the getters return pointers and the two setters below change the
  // rectangles.
  const RectC layout = *viewport->get_layout_rect();
  const RectC port = *viewport->get_viewport_rect();
  // Both rectangles take the layout size of the composition, not the rounded sides of the buffer
  // entry.
  const RectC whole(Vector2C(0, 0), Vector2C(float(scene->get_layout_width()), float(scene->get_layout_height())));
  viewport->set_viewport_rect(whole);
  viewport->set_layout_rect(whole);
  device->begin_frame();
  device->clear(kClearAll, scene->get_layout_color(), 1.0f, 0);
  device->begin_draw();
  play.play(time, devices, time_context);
  // The rectangles go back while the target is still bound; the earlier target returns last, after
  // the frame has ended and been flushed.
  viewport->set_viewport_rect(port);
  viewport->set_layout_rect(layout);
  device->end_draw();
  device->end_frame();
  device->flush();
  device->bind_buffer(previous);
}

int SceneToImageImportC::get_duration(TimeContextC*) {
  SceneC* scene = linked_scene();
  return scene ? scene->get_length() : 0;
}

float SceneToImageImportC::get_start_time(TimeContextC*) { return 0.0f; }

float SceneToImageImportC::get_end_time(TimeContextC*) {
  SceneC* scene = linked_scene();
  return scene ? scene_end_time(scene) : 0.0f;
}

ClassIdC SceneToImageImportC::get_default_effect_class() { return CLASS_SCENE_TO_IMAGE_DEFAULT_EFFECT; }
bool SceneToImageImportC::equals(const ImportableC*) { return false; }

float SceneToImageImportC::get_width() {
  SceneC* scene = linked_scene();
  return scene ? float(scene->get_layout_width()) : 0.0f;
}

float SceneToImageImportC::get_height() {
  SceneC* scene = linked_scene();
  return scene ? float(scene->get_layout_height()) : 0.0f;
}

int SceneToImageImportC::get_data_width() { return 0; }
int SceneToImageImportC::get_data_height() { return 0; }
int SceneToImageImportC::get_pitch() { return 0; }
int SceneToImageImportC::get_bits_per_pixel() { return 0; }
void* SceneToImageImportC::get_data() { return nullptr; }

// The texture shows what was drawn last into the entry. Instances that share a size overwrite each
// other's picture, so bind before another of them prepares a frame.
void SceneToImageImportC::bind_texture_with_flags(DeviceInterfaceC* device, uint32_t flags) {
  if (BufferInterfaceC* target = buffer()) target->bind_texture(device, int(flags));
}
