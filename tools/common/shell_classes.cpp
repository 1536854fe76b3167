#include "tools/common/shell_classes.h"

#include "app/plugin_modules.h"
#include "app/register_builtin_classes.h"
#include "engine/player/player.h"
#include "engine/player/scene_classes.h"
#include "plugins/scene/scene_plugins.h"
#include "scenegraph/scene_graph_classes.h"

bool register_shell_classes(PlayerC& player, const char* plasma_module) {
  register_scene_graph_classes();
  set_scene_class_registration(scene_plugins::register_classes);
  for (int i = 0; i < builtin_class_count(); ++i) player.register_classdesc(builtin_class(i));
  if (plasma_module)
    register_plugin_dll_from_disk(plasma_module, [&player](PluginClass::ClassDescC* desc) { player.register_classdesc(desc); });
  return player.init(nullptr, 0);
}
