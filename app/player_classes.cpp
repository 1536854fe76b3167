/*
 * Passes class descriptors to a player from the built-in table and, if requested, one plug-in
 * module, then initialises it.
 */
#include "app/player_classes.h"

#include "app/plugin_modules.h"
#include "app/register_builtin_classes.h"
#include "engine/player/player.h"
#include "plugins/scene/scene_plugins.h"
#include "scenegraph/scene_graph_classes.h"

bool register_player_classes(PlayerC& player, uint8_t fullscreen, PlasmaModuleE from, const char* plasma_module) {
  register_scene_graph_classes();
  for (int i = 0; i < builtin_class_count(); ++i) player.register_classdesc(builtin_class(i));
  // Capturing the player by reference is enough, as the sink is called only while the module is
  // being registered.
  const ClassSinkF sink = [&player](PluginClass::ClassDescC* desc) { player.register_classdesc(desc); };
  if (from == PlasmaModuleE::disk)
    register_plugin_dll_from_disk(plasma_module, sink);
  else if (from == PlasmaModuleE::memory)
    register_plugin_dll_from_memory(plasma_module, sink);
  return player.init(nullptr, fullscreen, scene_plugins::register_classes);
}
