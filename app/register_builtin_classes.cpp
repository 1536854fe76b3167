#include "app/register_builtin_classes.h"

#include <array>

#include "devices/opengl/opengl_device.h"
#include "engine/classes/class_registry.h"
#include "plugins/image/extended_image_effect.h"
#include "plugins/image/image_importers.h"
#include "plugins/image/simple_image.h"
#include "plugins/renderstate/render_state_effect.h"

namespace {

// Each built-in class joins this table, in the shell's order, as it is built.
constexpr size_t kBuiltinClassCount = 6;
const std::array<PluginClass::ClassDescC*, kBuiltinClassCount>& builtin_classes() {
  static const std::array<PluginClass::ClassDescC*, kBuiltinClassCount> table{
      opengl_device_desc(),
      simple_image_desc(),
      extended_image_desc(),
      jpg_image_desc(),
      png_image_desc(),
      render_state_desc(),
  };
  return table;
}

}  // namespace

int builtin_class_count() { return int(builtin_classes().size()); }

PluginClass::ClassDescC* builtin_class(int index) {
  if (index < 0 || index >= builtin_class_count()) return nullptr;
  return builtin_classes()[size_t(index)];
}

void register_builtin_classes(ClassRegistryC* registry) {
  for (PluginClass::ClassDescC* desc : builtin_classes()) registry->register_class(desc);
}
