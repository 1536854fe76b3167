/*
 * Keeps one process-wide registration function; setting another replaces it.
 */
#include "engine/player/scene_classes.h"

namespace {

// Null until set, so registering earlier adds no classes.
SceneClassRegistrationF scene_class_registration = nullptr;

}  // namespace

void set_scene_class_registration(SceneClassRegistrationF registration) {
  scene_class_registration = registration;
}

void register_scene_classes(ClassRegistryC& registry) {
  if (scene_class_registration) scene_class_registration(&registry);
}
