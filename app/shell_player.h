// The player as the shell drives it: one call per player operation the
// entry sequence makes, and the sound library's binding. make_shell_player
// gives the real player once it is part of the build; until then a stand-in
// that keeps the class registry, loads nothing and plays nothing.
#pragma once
#include <memory>

#include "engine/class_desc.h"

namespace platform {
struct Module;
}

class ShellPlayerI {
 public:
  virtual ~ShellPlayerI() = default;
  virtual void load_plugins(const char* folder) = 0;
  virtual void register_classdesc(PluginClass::ClassDescC* desc) = 0;
  // The eight built-in classes, device driver first.
  virtual void register_builtin_classes() = 0;
  virtual bool init(bool fullscreen) = 0;
  virtual void set_resolution(int width, int height) = 0;
  virtual void set_progress_callback(void (*callback)(float)) = 0;
  virtual void set_music_data(const void* data, int size) = 0;
  // Result codes of the composition reader, 0 when loaded.
  virtual int load_from_file(const char* path) = 0;
  virtual int load_from_memory(const void* data, int size) = 0;
  // 0 after playing, -1 without a composition or a usable graphics device.
  virtual int run() = 0;
};

std::unique_ptr<ShellPlayerI> make_shell_player();

// Binds the sound library's calls to the module (loaded from disk or from
// memory); false when it lacks any of them.
bool bind_sound_module(platform::Module* module, bool from_memory);
