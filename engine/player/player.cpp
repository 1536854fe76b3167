#include "engine/player/player.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/classes/class_family.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/finish_interface.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/io/file_loader.h"
#include "engine/player/frame.h"
#include "engine/model/gizmo.h"
#include "engine/model/importable.h"
#include "engine/model/layer.h"
#include "engine/model/param.h"
#include "engine/model/param_file.h"
#include "engine/model/scene.h"
#include "engine/model/scene_file.h"
#include "engine/player/sound_binding.h"
#include "engine/model/time_context.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/device_window.h"
#include "platform/display_modes.h"
#include "platform/load_boundary.h"
#include "platform/message_box.h"
#include "platform/quit_signals.h"
#include "platform/random.h"
#include "platform/thread.h"

namespace {

constexpr const char* kLoadErrorCaption = "Load Error";

// Stream modes of the sound library; 0x8000 marks a block in memory.
constexpr unsigned kMusicModeMemory = 0x802B;
constexpr unsigned kMusicModeFile = 0x2B;
constexpr unsigned kMusicModeBareName = 0x2002B;
constexpr int kMixRate = 44100;
constexpr int kMixChannels = 32;
// 256 ticks per beat, per second.
constexpr double kTicksPerBeatPerSecond = 4.266666666666667;

// The sound library as the process holds it: one player plays at a time.
struct MusicStateS {
  bool initialised = false;
  SoundStream* stream = nullptr;
  int channel = -1;
};
MusicStateS music;

const int64_t process_start = platform::performance_counter();

double ticks_per_second_of(SceneC* scene) {
  return double(scene->get_b()) * double(scene->get_bpm()) * kTicksPerBeatPerSecond;
}

// The name and extension of a path, without folders or drive.
std::string bare_file_name(const std::string& path) {
  const size_t cut = path.find_last_of("/\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void initialize_composition(int reason, SceneC* scene, FileListC* files, DeviceContextC* devices) {
  TimeContextC time_context(scene->get_bpm(), scene->get_b(), scene->get_c());
  scene->initialize_effects(reason, devices, &time_context);
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* handle = files->get_handle(i);
    if (ImportableC* importable = handle ? handle->get_importable() : nullptr)
      importable->initialize(reason, devices, &time_context);
  }
}

ViewportInterfaceC* viewport_of(GraphicsDeviceC& device) {
  DeviceInterfaceC* found = device.query_interface(VIEWPORT_SUPERCLASS_ID);
  return found && found->get_super_class_id() == VIEWPORT_SUPERCLASS_ID ? static_cast<ViewportInterfaceC*>(found)
                                                                        : nullptr;
}

// The device's layout and viewport rectangles: the composition's layout.
void set_layout(GraphicsDeviceC& device, SceneC& scene) {
  const RectC layout(Vector2C(0, 0), Vector2C(float(scene.get_layout_width()), float(scene.get_layout_height())));
  if (ViewportInterfaceC* viewport = viewport_of(device)) {
    viewport->set_layout_rect(layout);
    viewport->set_viewport_rect(layout);
  }
}

// A load that a quit signal ended failed at the user's wish: no box.
void load_error_box(const char* text) {
  if (platform::quit_signal_received()) return;
  platform::message_box(kLoadErrorCaption, text, platform::BoxIcon::error);
}

}  // namespace

int get_time_ms() {
  const int64_t ms = (platform::performance_counter() - process_start) * 1000 / platform::performance_frequency();
  return ms > INT32_MAX ? INT32_MAX : int(ms);
}

void debug_printf(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  platform::debug_output(text);
}

void DeviceListenerC::notify(int reason) {
  if (!scene_ || !file_list_ || !device_context_) return;
  initialize_composition(reason, scene_, file_list_, device_context_);
}

PlayerC::PlayerC() {}

PlayerC::~PlayerC() {
  if (scene_) scene_->release();
  if (file_list_) file_list_->release();
  delete device_context_;
  delete time_context_;
}

void PlayerC::set_progress_callback(ProgressCallbackF callback) { progress_callback_ = callback; }

void PlayerC::load_plugins(const char* folder) { registry_.load_plugins(folder); }

void PlayerC::register_classdesc(PluginClass::ClassDescC* desc) { registry_.register_class(desc); }

bool PlayerC::init(InstanceHandleT instance, uint8_t fullscreen, ClassRegistrationF register_scene_classes) {
  fullscreen_ = fullscreen;
  instance_ = instance;
  if (!device_context_) device_context_ = new (std::nothrow) DeviceContextC;
  if (register_scene_classes) register_scene_classes(&registry_);
  return true;
}

void PlayerC::set_resolution(int width, int height) {
  requested_width_ = width;
  requested_height_ = height;
}

void PlayerC::set_music_data(const void* data, int size) {
  music_data_ = data;
  music_data_size_ = size;
}

void PlayerC::initialize_effects(int reason) {
  if (scene_ && file_list_) initialize_composition(reason, scene_, file_list_, device_context_);
}

bool PlayerC::init_music() {
  if (!trace_FSOUND_Init(kMixRate, kMixChannels, 0)) {
    platform::message_box("FMOD Error", fmod_error_text(trace_FSOUND_GetError()), platform::BoxIcon::error);
    return false;
  }
  music.initialised = true;
  if (music_data_) {
    debug_printf("load music data from memory\n");
    music.stream = trace_FSOUND_Stream_Open(static_cast<const char*>(music_data_), kMusicModeMemory, music_data_size_);
    return music_opened();
  }
  if (music_file_name_.empty()) return true;
  if (music.stream) {
    trace_FSOUND_Stream_Close(music.stream);
    music.stream = nullptr;
  }
  music.stream = trace_FSOUND_Stream_Open(music_file_name_.c_str(), kMusicModeFile, 0);
  if (music.stream) return music_opened();
  const std::string bare = bare_file_name(music_file_name_);
  music.stream = trace_FSOUND_Stream_Open(bare.c_str(), kMusicModeBareName, 0);
  return music_opened();
}

// Says which way the music goes: a stream that opened plays (silently if it
// decodes nothing, its position still running); otherwise the clock runs alone.
bool PlayerC::music_opened() {
  if (music.stream) {
    debug_printf("music stream opened: the picture follows its play position\n");
    return true;
  }
  debug_printf("music stream did not open (%s): playing silently on the clock\n",
               fmod_error_text(trace_FSOUND_GetError()));
  return false;
}

void PlayerC::start_music(int) {
  if (music.initialised && music.stream) {
    trace_FSOUND_Stream_SetTime(music.stream, 0);
    music.channel = trace_FSOUND_Stream_Play(-1, music.stream);
    trace_FSOUND_SetPan(music.channel, -1);
    return;
  }
  clock_start_offset_ = 0;
  clock_ticks_per_second_ = scene_ ? ticks_per_second_of(scene_) : 0.0;
  const double offset_ms =
      clock_ticks_per_second_ > 0 ? std::trunc(clock_start_offset_ * 1000.0 / clock_ticks_per_second_) : 0.0;
  clock_start_ = get_time_ms() - int(offset_ms);
}

void PlayerC::stop_music() {
  if (music.stream) trace_FSOUND_Stream_Stop(music.stream);
}

int PlayerC::get_music_time() {
  if (music.initialised && music.stream) return trace_FSOUND_Stream_GetTime(music.stream);
  return get_time_ms() - clock_start_;
}

void PlayerC::close_music() {
  if (!music.initialised) return;
  if (music.stream) trace_FSOUND_Stream_Close(music.stream);
  trace_FSOUND_Close();
  music = MusicStateS{};
}

bool PlayerC::open_graphics_devices() {
  if (!scene_ || !file_list_ || !device_context_) return false;
  device_listener_.set_scene(scene_);
  device_listener_.set_file_list(file_list_);
  device_listener_.set_device_context(device_context_);
  const int width = scene_->get_layout_width();
  const int height = scene_->get_layout_height();
  const int depth = platform::desktop_display_mode().bits_per_pixel;
  for (int i = 0; i < device_context_->get_count(); ++i) {
    DeviceInterfaceC* object = device_context_->get(i);
    if (!object || object->get_super_class_id() != GRAPHICSDEVICE_SUPERCLASS_ID) continue;
    GraphicsDeviceC* device = static_cast<GraphicsDeviceC*>(object);
    set_layout(*device, *scene_);
    bool opened;
    const char* failure;
    if (fullscreen_) {
      if (requested_width_ == 0 || requested_height_ == 0) {
        requested_width_ = width;
        requested_height_ = height;
      }
      opened = device->init(instance_, nullptr, kDeviceWindowId, WINDOW_FULLSCREEN, requested_width_,
                            requested_height_, depth, &device_listener_);
      failure = "Could not initialise graphics device (init fullscreen).";
    } else {
      opened = device->init(instance_, nullptr, kDeviceWindowId, WINDOW_OVERLAPPED, width, height, depth,
                            &device_listener_);
      failure = "Could not initialise graphics device (init windowed).";
    }
    if (!opened) {
      platform::message_box("Error", failure, platform::BoxIcon::none);
      return false;
    }
  }
  return true;
}

int32_t PlayerC::ticks_at(double milliseconds) const {
  if (!scene_) return 0;
  const double ticks = std::trunc(milliseconds * ticks_per_second_of(scene_) * 0.001);
  if (!(ticks > double(INT32_MIN))) return INT32_MIN;
  return ticks < double(INT32_MAX) ? int32_t(ticks) : INT32_MAX;
}

double PlayerC::seconds_at(int32_t ticks) const {
  const double ticks_per_second = scene_ ? ticks_per_second_of(scene_) : 0.0;
  return ticks_per_second > 0 ? double(ticks) / ticks_per_second : 0.0;
}

void PlayerC::play(GraphicsDeviceC* device) {
  // The end is a length in ticks that fits int32, so a tick clamped to
  // INT32_MAX still ends the play.
  const double end = scene_->get_length();
  platform::Message message;
  for (;;) {
    platform::pump_device_events();
    if (platform::peek_message(&message)) {
      if (message.message == platform::device_quit_message) return;
      continue;
    }
    const int32_t t = ticks_at(double(get_music_time()));
    if (double(t) >= end) return;
    render_frame(*device, *scene_, t, device_context_, time_context_);
  }
}

// Each draw is a whole frame of the copy with its own clear, into the
// current context (the copy's device has no window of its own); the loop's
// first frame clears what the last one left, and the screen keeps the first
// frame until that frame's swap. The copy's effects take seeds from the
// process's random sequence as they load and scatter by it as they draw:
// the play takes it up where the first frame left it.
void PlayerC::warm_up(GraphicsDeviceC& device) {
  const uint32_t sequence = platform::random_state();
  auto* scene = new (std::nothrow) SceneC;
  auto* files = new (std::nothrow) FileListC;
  auto* devices = new (std::nothrow) DeviceContextC;
  DeviceInterfaceC* found = nullptr;
  if (scene && files && devices && load_copy(scene, files, devices) == 0)
    found = devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID);
  if (found) {
    auto* copy = static_cast<GraphicsDeviceC*>(found);
    // The play's window size, on the copy's unopened device.
    ViewportInterfaceC* shown = viewport_of(device);
    set_layout(*copy, *scene);
    copy->set_size(0, 0, shown ? shown->get_width() : 0, shown ? shown->get_height() : 0);
    initialize_composition(kInitPlaybackStart, scene, files, devices);
    const double end = scene->get_length();
    for (double ms = warm_up_step_ms_; !platform::quit_signal_received(); ms += warm_up_step_ms_) {
      const int32_t t = ticks_at(ms);
      if (double(t) >= end) break;
      draw_frame(*copy, *scene, t, devices, time_context_);
    }
  }
  finish_drawing(device);
  if (files) files->release();
  if (scene) scene->release();
  delete devices;
  platform::seed(sequence);
}

int PlayerC::load_copy(SceneC* scene, FileListC* files, DeviceContextC* devices) {
  std::string music_name;
  const DocumentTargetS target{scene, files, devices, &music_name, nullptr};
  return platform::within_load_boundary(5, [&] {
    if (source_data_) {
      MemoryLoaderC reader(&registry_);
      const int opened = reader.open_memory(source_data_, source_size_, kCompositionMagic, kCompositionMagicLength);
      return opened != 0 ? opened : ::read_document(&reader, target);
    }
    FileLoaderC reader(&registry_);
    const int opened = reader.open(source_path_.c_str(), kCompositionMagic, kCompositionMagicLength);
    return opened != 0 ? opened : ::read_document(&reader, target);
  });
}

int PlayerC::run() {
  if (!scene_ || !file_list_ || !device_context_) return -1;
  // A tempo without a positive tick rate would never reach the end time.
  const double ticks_per_second = ticks_per_second_of(scene_);
  if (!(ticks_per_second > 0) || !std::isfinite(ticks_per_second)) return -1;
  delete time_context_;
  time_context_ = new (std::nothrow) TimeContextC(scene_->get_bpm(), scene_->get_b(), scene_->get_c());
  if (!time_context_) return -1;

  init_music();
  auto fail = [this] {
    stop_music();
    close_music();
    return -1;
  };
  // A quit signal ends the start at once, also one that arrives while the
  // window opens or the effects start: no music and no frame after it.
  if (!platform::quit_signal_received()) {
    if (!open_graphics_devices()) return fail();
    if (!platform::quit_signal_received()) initialize_effects(kInitPlaybackStart);
    DeviceInterfaceC* device = device_context_->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID);
    if (!device) return fail();
    // The first frame, drawn and dropped before the music starts: the driver
    // compiles its programs now, not while the music already plays. The finish
    // makes a driver that queues until the swap draw it now too. A driver that
    // builds at first use shows it and prepares the later moments behind it.
    if (!platform::quit_signal_received() && scene_->get_length() > 0) {
      GraphicsDeviceC& graphics = *static_cast<GraphicsDeviceC*>(device);
      draw_frame(graphics, *scene_, 0, device_context_, time_context_);
      finish_drawing(graphics);
      if (warm_up_step_ms_ > 0 && builds_at_first_use(graphics)) {
        graphics.flush();
        warm_up(graphics);
      }
    }
    if (!platform::quit_signal_received()) start_music();
    if (!platform::quit_signal_received()) play(static_cast<GraphicsDeviceC*>(device));
  }

  stop_music();
  scene_->release();
  file_list_->release();
  delete device_context_;
  delete time_context_;
  scene_ = nullptr;
  file_list_ = nullptr;
  device_context_ = nullptr;
  time_context_ = nullptr;
  device_listener_.set_scene(nullptr);
  device_listener_.set_file_list(nullptr);
  device_listener_.set_device_context(nullptr);
  close_music();
  return 0;
}

void PlayerC::release_composition() {
  if (file_list_) file_list_->release();
  if (scene_) scene_->release();
  file_list_ = nullptr;
  scene_ = nullptr;
}

void PlayerC::adopt_composition(SceneC* scene, FileListC* files) {
  release_composition();
  // Made by the caller: no source to read a copy from.
  source_path_.clear();
  source_data_ = nullptr;
  scene_ = scene;
  file_list_ = files;
}

bool PlayerC::start_load() {
  release_composition();
  // Devices read from the composition need a context to go to, also before
  // the player is initialised (the tools load without a window).
  if (!device_context_) device_context_ = new (std::nothrow) DeviceContextC;
  scene_ = new (std::nothrow) SceneC;
  file_list_ = new (std::nothrow) FileListC;
  return scene_ && file_list_ && device_context_;
}

int PlayerC::refuse_load() {
  load_error_box("Loading file failed.");
  return 5;
}

int PlayerC::finish_load(FileLoaderC* reader) {
  // Memory that cannot be had anywhere in the load fails it as a broken file
  // does; so does running out while the box's text is put together.
  const int result = platform::within_load_boundary(5, [&] { return read_document(reader); });
  const int reported = platform::within_load_boundary(-1, [&] { return report_load(reader, result); });
  if (reported != -1) return reported;
  load_error_box("Loading file failed.");
  return result;
}

int PlayerC::report_load(FileLoaderC* reader, int result) {
  load_messages_.clear();
  for (int i = 0; i < reader->get_message_count(); ++i) load_messages_.push_back(reader->get_message(i));
  if (result == 0 || result == 1) return 0;
  std::string text = "Loading file failed.\n\n";
  if (reader->get_message_count() > 0) {
    text += "Following error occured:\n";
    for (int i = 0; i < reader->get_message_count(); ++i) {
      text += reader->get_message(i);
      text += "\n";
    }
  }
  load_error_box(text.c_str());
  return result;
}

// A composition that cannot even be started on (memory out) fails as a
// broken one does.
int PlayerC::load_from_file(const char* path) {
  load_messages_.clear();
  if (!start_load()) return refuse_load();
  // Kept for the copy drawn while the driver builds; memory out for it fails
  // the load as anywhere in it.
  const auto keep_path = [&] {
    source_path_ = path ? path : "";
    return true;
  };
  if (!platform::within_load_boundary(false, keep_path)) return refuse_load();
  source_data_ = nullptr;
  FileLoaderC reader(&registry_);
  // Opening takes the reader's window: memory out there fails the open.
  int result =
      platform::within_load_boundary(3, [&] { return reader.open(path, kCompositionMagic, kCompositionMagicLength); });
  if (result != 0) {
    load_error_box(result == 6 ? "File is in wrong format." : "Cannot open file for input.");
    return result;
  }
  return finish_load(&reader);
}

int PlayerC::load_from_memory(const void* data, int size) {
  load_messages_.clear();
  if (!data || size <= 0) {
    release_composition();
    return 3;
  }
  if (!start_load()) return refuse_load();
  source_data_ = data;
  source_size_ = size;
  MemoryLoaderC reader(&registry_);
  int result = reader.open_memory(data, size, kCompositionMagic, kCompositionMagicLength);
  if (result != 0) {
    load_error_box(result == 6 ? "File is in wrong format." : "Cannot open file for input.");
    return result;
  }
  return finish_load(&reader);
}

int PlayerC::read_document(FileLoaderC* reader) {
  if (!scene_ || !file_list_ || !device_context_) return 3;
  default_device_name_ = "OpenGL Device Driver";
  default_device_class_id_ = CLASS_OPENGL_DEVICEDRIVER;
  int result = ::read_document(reader, {scene_, file_list_, device_context_, &music_file_name_, progress_callback_});
  if (result != 0) return result;
  // A layout no device opens is a corrupt file, not a device's fault.
  if (!scene_->layout_fits_device()) return 5;

  if (device_context_->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID)) return 0;
  DataBlockC* object =
      create_of_family(reader->get_registry(), default_device_class_id_, ClassFamilyE::device);
  load_error_box("No default device driver.");
  if (object)
    device_context_->add(static_cast<DeviceInterfaceC*>(object));
  else
    reader->add_message("Load Doc: Could not initialise graphics device.");
  return 3;
}
