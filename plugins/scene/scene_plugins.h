// The descriptors of the three built-in scene plug-ins, registered after
// every other class: "Scene", "Scene to Image" and "Scene Effect".
#pragma once
#include "engine/classes/descriptor_base.h"

class ClassRegistryC;

namespace scene_plugins {

inline constexpr int kDescriptorCount = 3;

// Index 0 "Scene", 1 "Scene to Image", 2 "Scene Effect"; null past the end.
PluginClass::ClassDescC* descriptor(int index);

// Registers the three in that order.
void register_classes(ClassRegistryC* registry);

}  // namespace scene_plugins
