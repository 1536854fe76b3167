#include "tools/common/shell_classes.h"

#include "app/player_classes.h"

bool register_shell_classes(PlayerC& player, const char* plasma_module) {
  return register_player_classes(player, 0, plasma_module ? PlasmaModuleE::disk : PlasmaModuleE::none, plasma_module);
}
