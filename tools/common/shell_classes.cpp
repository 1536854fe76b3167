#include "tools/common/shell_classes.h"

#include "app/get_resource.h"
#include "app/player_classes.h"
#include "engine/player/player.h"

void register_plasma_classes(const char* plasma_module, const ClassSinkF& sink) {
  uint32_t size = 0;
  if (plasma_module)
    register_plugin_dll_from_disk(plasma_module, sink);
  else if (get_resource("DLL", "plasma.dll", &size))
    register_plugin_dll_from_memory("plasma.dll", sink);
}

bool register_shell_classes(PlayerC& player, const char* plasma_module) {
  uint32_t size = 0;
  const PlasmaModuleE from = plasma_module ? PlasmaModuleE::disk
                             : get_resource("DLL", "plasma.dll", &size) ? PlasmaModuleE::memory
                                                                         : PlasmaModuleE::none;
  return register_player_classes(player, 0, from, plasma_module ? plasma_module : "plasma.dll");
}

bool register_player_classes_with_plugins(PlayerC& player, const char* plasma_module) {
  player.load_plugins("plugins");
  return register_shell_classes(player, plasma_module);
}
