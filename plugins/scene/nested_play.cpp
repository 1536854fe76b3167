/*
 * A process-wide stack lists the compositions now being played, so that a composition cannot
 * recurse into itself: constructing a NestedPlayC pushes its composition if it may run, play draws
 * only after a successful push, and destruction pops it.
 */
#include "plugins/scene/nested_play.h"

#include <array>

#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/player/frame.h"
#include "engine/model/scene.h"

namespace {

struct PlayStackS {
  std::array<SceneC*, kMaxNesting> scenes{};
  int count = 0;
};

PlayStackS& play_stack() {
  static PlayStackS stack;
  return stack;
}

}  // namespace

NestedPlayC::NestedPlayC(SceneC* scene) : scene_(scene), entered_(false) {
  PlayStackS& stack = play_stack();
  if (!scene || stack.count >= kMaxNesting) return;
  for (int i = 0; i < stack.count; ++i)
    if (stack.scenes[size_t(i)] == scene) return;
  stack.scenes[size_t(stack.count++)] = scene;
  entered_ = true;
}

NestedPlayC::~NestedPlayC() {
  // Pops by count alone, so nested plays must end in reverse order of their start. The pointer
  // left in the slot is not read again, because the scan stops at count.
  if (entered_) --play_stack().count;
}

void NestedPlayC::play(int32_t t, DeviceContextC* devices, TimeContextC* time_context) {
  if (entered_) render_layers(*scene_, t, devices, time_context);
}

int NestedPlayC::depth() { return play_stack().count; }

GraphicsDeviceC* graphics_device_of(DeviceContextC* devices) {
  DeviceInterfaceC* device = devices ? devices->find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID) : nullptr;
  return device && device->is_graphics_device() ? static_cast<GraphicsDeviceC*>(device) : nullptr;
}
