// The three built-in scene classes ("Scene", "Scene to Image", "Scene
// Effect"), registered in this order by PlayerC::init after every class the
// shell registered before it. Their code sits above the engine, so the
// executable hands the engine the function that registers them.
#pragma once

class ClassRegistryC;

using SceneClassRegistrationF = void (*)(ClassRegistryC* registry);

// Set by the executable before PlayerC::init; null registers nothing.
void set_scene_class_registration(SceneClassRegistrationF registration);

// The registration set above, when there is one.
void register_scene_classes(ClassRegistryC& registry);
