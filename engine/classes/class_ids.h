// Every class and super-class ID the system uses. Each source file that
// includes this header gets its own constant-initialised copies, so no
// start-up order can bite and code compares against its own file's copy.
#pragma once
#include "engine/classes/class_id.h"

namespace class_ids {

// Super-class IDs: the families.
inline constexpr uint32_t kSuperNone = 0;
inline constexpr uint32_t kSuperEngine = 1;  // declared by the engine's sources; unused
inline constexpr uint32_t kSuperEffect = 0x1000000;
inline constexpr uint32_t kSuperImportable = 0x2000000;
inline constexpr uint32_t kSuperImageImportable = 0x2000001;
inline constexpr uint32_t kSuperImagePlugin = 0x2020305;  // declared by the image plug-ins; unused
inline constexpr uint32_t kSuperSceneGraph = 0x2021415;   // declared by the scene graph; unused
inline constexpr uint32_t kSuperGraphicsDevice = 0x3000001;
inline constexpr uint32_t kSuperViewport = 0x3000002;
inline constexpr uint32_t kSuperGuiDraw = 0x3000003;
inline constexpr uint32_t kSuperBuffer = 0x3000004;
inline constexpr uint32_t kSuperEffectFile = 0x10ABC000;  // looked up by the effect-file render state

// The family of the built-in plug-ins of the image, render-state and scene-player sources.
inline constexpr uint32_t kPluginFamilyBase = 0x66600000;
inline constexpr uint32_t kPluginFamilySecond = 0x10;
inline constexpr uint32_t kPluginFamilySize = 18;

}  // namespace class_ids

// Per-file constant objects (internal linkage: one copy per source file).
static constexpr SuperClassIdC NULL_SUPERCLASS_ID(class_ids::kSuperNone);
static constexpr SuperClassIdC ENGINE_SUPERCLASS_ID(class_ids::kSuperEngine);
static constexpr SuperClassIdC EFFECT_SUPERCLASS_ID(class_ids::kSuperEffect);
static constexpr SuperClassIdC IMPORTABLE_SUPERCLASS_ID(class_ids::kSuperImportable);
static constexpr SuperClassIdC IMAGE_IMPORTABLE_SUPERCLASS_ID(class_ids::kSuperImageImportable);
static constexpr SuperClassIdC IMAGE_PLUGIN_SUPERCLASS_ID(class_ids::kSuperImagePlugin);
static constexpr SuperClassIdC SCENEGRAPH_SUPERCLASS_ID(class_ids::kSuperSceneGraph);
static constexpr SuperClassIdC GRAPHICSDEVICE_SUPERCLASS_ID(class_ids::kSuperGraphicsDevice);
static constexpr SuperClassIdC VIEWPORT_SUPERCLASS_ID(class_ids::kSuperViewport);
static constexpr SuperClassIdC GUIDRAW_SUPERCLASS_ID(class_ids::kSuperGuiDraw);
static constexpr SuperClassIdC BUFFER_SUPERCLASS_ID(class_ids::kSuperBuffer);
static constexpr SuperClassIdC EFFECT_FILE_SUPERCLASS_ID(class_ids::kSuperEffectFile);

static constexpr ClassIdC NULL_CLASSID(0, 0);
static constexpr ClassIdC CLASS_SCENE_EFFECT(0, 10);
static constexpr ClassIdC CLASS_SCENE_IMPORT(0, 11);
static constexpr ClassIdC CLASS_SCENE_TO_IMAGE_IMPORT(0, 12);
static constexpr ClassIdC CLASS_SCENE_TO_IMAGE_DEFAULT_EFFECT(0, 100);
static constexpr ClassIdC CLASS_PLASMA_EFFECT(0, 101);
static constexpr ClassIdC CLASS_RESERVED_1000(0, 1000);  // declared once; unused
static constexpr ClassIdC CLASS_OPENGL_DEVICEDRIVER(0, 10000);
static constexpr ClassIdC CLASS_OPENGL_VIEWPORT(0, 10001);
static constexpr ClassIdC CLASS_OPENGL_GUIDRAW(0, 10002);
static constexpr ClassIdC CLASS_OPENGL_BUFFER(0, 10003);

// (0x66600000 + k, 0x10) for k = 0 .. 17.
constexpr ClassIdC plugin_class_id(uint32_t k) {
  return ClassIdC(class_ids::kPluginFamilyBase + k, class_ids::kPluginFamilySecond);
}
static constexpr ClassIdC CLASS_SIMPLE_IMAGE_EFFECT = plugin_class_id(0);
static constexpr ClassIdC CLASS_RENDER_STATE_EFFECT = plugin_class_id(1);
static constexpr ClassIdC CLASS_PNG_IMPORT = plugin_class_id(3);
static constexpr ClassIdC CLASS_JPG_IMPORT = plugin_class_id(4);
static constexpr ClassIdC CLASS_KVO_SCENE_IMPORT = plugin_class_id(9);
static constexpr ClassIdC CLASS_KVO_PLAYER_EFFECT = plugin_class_id(10);
static constexpr ClassIdC CLASS_EXTENDED_IMAGE_EFFECT = plugin_class_id(17);

// Importable class IDs the scene-graph texture image compares with; no class has them.
static constexpr ClassIdC CLASS_TEXTURE_IMAGE_SOURCE_A(0x12C4AA04, 0xEA423B32);
static constexpr ClassIdC CLASS_TEXTURE_IMAGE_SOURCE_B(0x12C4AA04, 0xEA423B33);
// Default effect class the image importers report; no class has it.
static constexpr ClassIdC CLASS_IMAGE_DEFAULT_EFFECT(0x18DA039D, 0xA74B471F);
