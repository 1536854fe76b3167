#include "app/register_builtin_classes.h"

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_registry.h"
#include "plugins/image/extended_image_effect.h"
#include "plugins/image/image_importers.h"
#include "plugins/image/simple_image.h"
#include "plugins/renderstate/render_state_effect.h"
#include "plugins/sceneplayer/player_effect.h"
#include "plugins/sceneplayer/scene_importer.h"

namespace {

// Each built-in class joins this table, in the shell's order, as it is
// built, and the count with it: an entry missing or one too many stops the
// build instead of leaving a null descriptor.
constexpr int kBuiltinClassCount = 8;
using BuiltinTableT = PluginClass::ClassDescC* const[kBuiltinClassCount];

const BuiltinTableT& builtin_classes() {
  static PluginClass::ClassDescC* const table[] = {
      opengl_device_desc(),
      simple_image_desc(),
      extended_image_desc(),
      jpg_image_desc(),
      png_image_desc(),
      kvo_scene_desc(),
      kvo_player_desc(),
      render_state_desc(),
  };
  static_assert(sizeof table / sizeof table[0] == kBuiltinClassCount, "the built-in class count misses an entry");
  return table;
}

}  // namespace

int builtin_class_count() { return kBuiltinClassCount; }

PluginClass::ClassDescC* builtin_class(int index) {
  if (index < 0 || index >= kBuiltinClassCount) return nullptr;
  return builtin_classes()[index];
}

void register_builtin_classes(ClassRegistryC* registry) {
  for (PluginClass::ClassDescC* desc : builtin_classes()) registry->register_class(desc);
}
