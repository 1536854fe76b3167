// The object that owns one loaded composition and plays it: the class
// registry, the device context, the scene, the file list and the time
// context, with the settings the shell hands over. Reading a composition
// (from a file or from memory) happens here.
#pragma once
#include <cstdint>
#include <string>

#include "engine/classes/class_id.h"
#include "engine/classes/class_registry.h"
#include "engine/devices/device_interface.h"
#include "engine/devices/device_listener.h"
#include "engine/player/document.h"

class DeviceContextC;
class FileListC;
class FileLoaderC;
class SceneC;
class TimeContextC;


// Registers classes into the player's registry: the scene classes, whose
// code sits above the engine, reach PlayerC::init through one.
using ClassRegistrationF = void (*)(ClassRegistryC* registry);

// Milliseconds since the process started, from the monotonic counter.
int get_time_ms();

// Formats into 255 characters at most and sends the text to the debugger output.
void debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

class PlayerC {
 public:
  PlayerC();
  PlayerC(const PlayerC&) = delete;
  PlayerC& operator=(const PlayerC&) = delete;
  // Releases the scene, the file list, the device context and the time
  // context, in this order; the registry then frees its modules.
  virtual ~PlayerC();

  // ClassRegistryC::load_plugins (the folder relative to the working directory).
  void load_plugins(const char* folder);
  void register_classdesc(PluginClass::ClassDescC* desc);
  // Stores the settings, creates the device context and registers the three
  // scene classes through register_scene_classes (after every class
  // registered before; null registers nothing). True.
  bool init(InstanceHandleT instance, uint8_t fullscreen, ClassRegistrationF register_scene_classes = nullptr);
  // The fullscreen display size; 0 x 0 opens at the layout size.
  void set_resolution(int width, int height);
  // Music held in memory (not owned, kept alive by the caller while playing).
  void set_music_data(const void* data, int size);
  void set_progress_callback(ProgressCallbackF callback);
  // 0 when loaded; otherwise the code of the failure, shown in a "Load Error" box.
  int load_from_file(const char* path);
  // As load_from_file; a null block or a size of 0 gives 3.
  int load_from_memory(const void* data, int size);
  // The messages the last load recorded, kept also when it succeeded: a
  // class no registered module provides is skipped with one of them.
  const std::vector<std::string>& get_load_messages() const { return load_messages_; }
  // Takes over a composition built elsewhere, releasing the one held.
  void adopt_composition(SceneC* scene, FileListC* files);
  // The document through an opened reader (read_document of the document
  // format) into the player's composition, then the default device when it
  // holds no graphics device. 0 or 1 when loaded.
  int read_document(FileLoaderC* reader);

  // EffectC::initialize on every effect, layer by layer, then
  // ImportableC::initialize on every file, with a time context of the tempo.
  void initialize_effects(int reason);

  // Starts the sound library and opens the music stream (from memory, from
  // the composition's music file name, or from its bare name). False when
  // there is no stream; playing then runs on the clock. An "FMOD Error" box
  // when the library does not start.
  bool init_music();
  // Plays the stream from 0, or starts the clock when there is none.
  void start_music(int ignored = 0);
  void stop_music();
  // Milliseconds of play: the stream's position, or the clock's time.
  int get_music_time();
  // The tick the main loop draws at a play time in milliseconds: the time at
  // the composition's tempo, truncated and clamped to int32; 0 without one.
  int32_t ticks_at(double milliseconds) const;
  // Seconds of play at a tick, at the composition's tempo; 0 without one.
  double seconds_at(int32_t ticks) const;

  // Opens the graphics devices, starts the music and draws frames at the
  // music's time until the composition's end or a quit request; 0 then, with
  // the composition, devices and sound released. -1 without a composition,
  // for a tempo with no positive tick rate, or without a usable graphics
  // device; the sound is closed on every return after it was started.
  int run();
  // On a device whose driver builds at first use, run() shows the first
  // frame before the music and then draws a second copy of the composition,
  // loaded from the same source, once at each step of this many milliseconds
  // of its length, unseen, so that the play's frames find every combination
  // of states built; 0 draws none. A copy, because surfaces that refine their
  // detail from frame to frame would keep what later moments left. 1000 by
  // default: 57 draws prepare the demo's, whose longest frame then takes
  // 4.5-4.9 ms of CPU where it took 16.6-18.1 ms.
  void set_warm_up_step(int milliseconds) { warm_up_step_ms_ = milliseconds; }

  // Opens every graphics device of the loaded composition on the layout, as
  // run() does (windowed unless the player was made fullscreen), its
  // listener knowing the composition; false after the "Error" box of a
  // device that did not open.
  bool open_graphics_devices();

  ClassRegistryC* get_registry() { return &registry_; }
  uint8_t get_fullscreen() const { return fullscreen_; }
  int get_requested_width() const { return requested_width_; }
  int get_requested_height() const { return requested_height_; }
  TimeContextC* get_time_context() const { return time_context_; }
  SceneC* get_scene() const { return scene_; }
  FileListC* get_file_list() const { return file_list_; }
  DeviceContextC* get_device_context() const { return device_context_; }
  const char* get_music_file_name() const { return music_file_name_.c_str(); }
  const ClassIdC& get_default_device_class_id() const { return default_device_class_id_; }
  const char* get_default_device_name() const { return default_device_name_.c_str(); }

 private:
  void release_composition();
  // Releases the previous composition and makes empty ones.
  bool start_load();
  // The load-error box and 5, for a load that could not start.
  int refuse_load();
  // read_document and the "Loading file failed." box.
  int finish_load(FileLoaderC* reader);
  // The reader's messages kept, and the box for a failed result.
  int report_load(FileLoaderC* reader, int result);
  std::vector<std::string> load_messages_;
  // Closes the stream and the sound library when it was started.
  void close_music();
  // Whether the music stream opened, said on the debugger output.
  bool music_opened();
  // Frames until the end time or the device window's quit message.
  void play(GraphicsDeviceC* device);
  // The draws of set_warm_up_step, into the back buffer, finished.
  void warm_up(GraphicsDeviceC& device);
  // Reads the loaded composition's source again into new objects; 0 when read.
  int load_copy(SceneC* scene, FileListC* files, DeviceContextC* devices);

  DeviceContextC* device_context_ = nullptr;
  TimeContextC* time_context_ = nullptr;
  FileListC* file_list_ = nullptr;
  SceneC* scene_ = nullptr;
  ClassRegistryC registry_;
  uint8_t fullscreen_ = 0;
  std::string music_file_name_;
  ClassIdC default_device_class_id_;
  std::string default_device_name_;
  DeviceListenerC device_listener_;
  int32_t clock_start_offset_ = 0;
  int32_t clock_start_ = 0;
  double clock_ticks_per_second_ = 0;
  const void* music_data_ = nullptr;
  int32_t music_data_size_ = 0;
  int32_t requested_width_ = 0;
  int32_t requested_height_ = 0;
  ProgressCallbackF progress_callback_ = nullptr;
  InstanceHandleT instance_ = nullptr;
  int warm_up_step_ms_ = 1000;
  // Where the composition came from: a path, or a block the caller keeps.
  std::string source_path_;
  const void* source_data_ = nullptr;
  int source_size_ = 0;
};
