// The classes built into the executable, registered in one fixed order by
// the shell and by the tools that load compositions. The three scene
// plug-ins are not among them: the player's init registers those itself.
#pragma once

class ClassRegistryC;

namespace PluginClass {
class ClassDescC;
}

void register_builtin_classes(ClassRegistryC* registry);

// The descriptors register_builtin_classes registers, in its order.
int builtin_class_count();
PluginClass::ClassDescC* builtin_class(int index);
