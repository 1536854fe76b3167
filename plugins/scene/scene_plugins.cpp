/*
 * Describes three scene classes to the host and creates their instances on request. Each constant
 * record is wrapped in a descriptor object whose create makes the matching class, and one array
 * fixes their order. Both lookup by index and registration go through that array, so the two
 * agree.
 */
#include "plugins/scene/scene_plugins.h"

#include <array>
#include <new>

#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "plugins/scene/scene_effect.h"
#include "plugins/scene/scene_import.h"
#include "plugins/scene/scene_to_image.h"

namespace {

template <class T>
class SceneDescT : public PluginClass::StaticClassDescC {
 public:
  constexpr explicit SceneDescT(const PluginClass::ClassInfoS& info) : StaticClassDescC(info) {}
  // Gives null instead of throwing when memory runs out, so the caller has to check the result.
  DataBlockC* create() override { return new (std::nothrow) T; }
};

constexpr PluginClass::ClassInfoS kSceneInfo{
    PluginClass::CLASS_TYPE_SCENE_IMPORTER, CLASS_SCENE_IMPORT, SuperClassIdC(class_ids::kSuperImportable),
    "Scene", "Scene", "int://SceneImport.html", nullptr, 0, nullptr};
constexpr PluginClass::ClassInfoS kSceneToImageInfo{
    PluginClass::CLASS_TYPE_SCENE_TO_IMAGE_IMPORTER, CLASS_SCENE_TO_IMAGE_IMPORT,
    SuperClassIdC(class_ids::kSuperImageImportable), "Scene to Image", "Scene to Image",
    "int://SceneToImageImport.html", nullptr, 0, nullptr};
constexpr PluginClass::ClassInfoS kSceneEffectInfo{
    PluginClass::CLASS_TYPE_EFFECT, CLASS_SCENE_EFFECT, SuperClassIdC(class_ids::kSuperEffect),
    "Scene Effect", "Scene Effect", "int://SceneEffect.html", nullptr, 0, nullptr};

// Constant initialization makes the three descriptors ready before dynamic initializers run, in
// whatever order those come.
constinit SceneDescT<SceneImportC> scene_desc(kSceneInfo);
constinit SceneDescT<SceneToImageImportC> scene_to_image_desc(kSceneToImageInfo);
constinit SceneDescT<SceneEffectC> scene_effect_desc(kSceneEffectInfo);

// The position here is the public index. Too few initializers would still compile and leave null
// entries at the end.
constexpr std::array<PluginClass::ClassDescC*, scene_plugins::kDescriptorCount> kDescriptors{
    &scene_desc, &scene_to_image_desc, &scene_effect_desc};

}  // namespace

namespace scene_plugins {

PluginClass::ClassDescC* descriptor(int index) {
  return index >= 0 && index < kDescriptorCount ? kDescriptors[size_t(index)] : nullptr;
}

void register_classes(ClassRegistryC* registry) {
  if (!registry) return;
  for (PluginClass::ClassDescC* desc : kDescriptors) registry->register_class(desc);
}

}  // namespace scene_plugins
