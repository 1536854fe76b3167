#include "app/shell_player.h"

#include "app/sound_binding.h"
#include "engine/class_registry.h"
#include "platform/module.h"

namespace {

// Stands in for the player until its main loop joins the build: classes and
// modules go into a real registry; loading accepts any composition and run
// answers 0 at once.
class StandInPlayer final : public ShellPlayerI {
 public:
  void load_plugins(const char* folder) override { registry_.load_plugins(folder); }
  void register_classdesc(PluginClass::ClassDescC* desc) override { registry_.register_class(desc); }
  // Pending: register_builtin_classes of the engine, once the built-in plug-ins land.
  void register_builtin_classes() override {}
  bool init(bool) override { return true; }
  void set_resolution(int, int) override {}
  void set_progress_callback(void (*callback)(float)) override { progress_ = callback; }
  void set_music_data(const void*, int) override {}
  // Pending: PlayerC::load_from_file and load_from_memory. The progress calls
  // are made as the reader makes them, once at the start.
  int load_from_file(const char*) override { return report_start(); }
  int load_from_memory(const void*, int) override { return report_start(); }
  // Pending: PlayerC::run.
  int run() override { return 0; }

 private:
  int report_start() {
    if (progress_) progress_(0.0f);
    return 0;
  }
  ClassRegistryC registry_;
  void (*progress_)(float) = nullptr;
};

}  // namespace

std::unique_ptr<ShellPlayerI> make_shell_player() { return std::make_unique<StandInPlayer>(); }

bool bind_sound_module(platform::Module* module, bool from_memory) {
  return from_memory ? bind_fmod_from_memory(module) : bind_fmod(module);
}
