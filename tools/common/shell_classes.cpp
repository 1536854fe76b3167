/*
 * Chooses the source of the plasma module and registers a tool player's classes, with the plugins
 * folder loaded first.
 */
#include "tools/common/shell_classes.h"

#include <cstdlib>

#include "app/fatal_error.h"
#include "app/get_resource.h"
#include "app/player_classes.h"
#include "engine/player/player.h"
#include "tools/common/help.h"

bool register_shell_classes(PlayerC& player, const char* plasma_module) {
  uint32_t size = 0;
  // A named file wins even over an embedded copy, and only whether the resource exists matters
  // here.
  const PlasmaModuleE from = plasma_module ? PlasmaModuleE::disk
                             : get_resource("DLL", "plasma.dll", &size) ? PlasmaModuleE::memory
                                                                         : PlasmaModuleE::none;
  return register_player_classes(player, 0, from, plasma_module ? plasma_module : "plasma.dll");
}

bool register_player_classes_with_plugins(PlayerC& player, const char* tool, const char* plasma_module) {
  if (plasma_module && !tools::can_be_read(plasma_module)) std::exit(tools::input_failure(tool, plasma_module));
  player.load_plugins("plugins");
  // A module that does not load ends the process inside the next call, so its exit code must be
  // set beforehand.
  set_fatal_error_exit_code(tools::kExitLoadFailed);
  const bool registered = register_shell_classes(player, plasma_module);
  set_fatal_error_exit_code(-1);
  return registered;
}
