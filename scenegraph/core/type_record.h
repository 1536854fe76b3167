// Run-time type records of every scene-graph class: the record of the base
// class and the stream type name ("Ovk" + class name). All records live in one
// constant-initialised table, so type tests work before any class exists and
// no start-up order can touch them.
#pragma once
#include <cstdint>

// One node of the class tree, linked only upwards. A kind-of test can follow base from a record
// and compare addresses, because the table holds one record per class: OpenGLCamera leads to
// Camera, then to Object, then to null. The two flags come from the kind column of the list:
// Abstract gives true and true, Concrete false and true, Unregistered false and false. So a false
// abstract alone does not mean that a factory exists; registered must be read as well. The table's
// rows fill these fields by position, so their order here must match the row macro.
struct TypeRecord {
  // The direct base class's record; null for Object.
  const TypeRecord* base;
  // The key of the class in streams and in the factory map.
  const char* name;
  // Abstract classes register a factory that yields null.
  bool abstract;
  // The renderer classes have records but are never registered.
  bool registered;
};

// X(class, base, kind): the fixed class tree, parents before children.
#define QB_SCENE_TYPES(X)                                   \
  X(Object, Object, Abstract)                               \
  X(BezierPatch, Object, Abstract)                          \
  X(BezierCylinder, BezierPatch, Abstract)                  \
  X(BezierCylinder2, BezierCylinder, Concrete)              \
  X(BezierCylinder3, BezierCylinder, Concrete)              \
  X(BezierRectangle, BezierPatch, Abstract)                 \
  X(BezierRectangle2, BezierRectangle, Concrete)            \
  X(BezierRectangle3, BezierRectangle, Concrete)            \
  X(BezierTriangle, BezierPatch, Abstract)                  \
  X(BezierTriangle2, BezierTriangle, Concrete)              \
  X(BezierTriangle3, BezierTriangle, Concrete)              \
  X(Camera, Object, Concrete)                               \
  X(OpenGLCamera, Camera, Concrete)                         \
  X(Controller, Object, Abstract)                           \
  X(IKController, Controller, Concrete)                     \
  X(KeyframeController, Controller, Concrete)               \
  X(ParticleController, Controller, Concrete)               \
  X(PointController, Controller, Concrete)                  \
  X(SkinController, Controller, Concrete)                   \
  X(VindController, Controller, Abstract)                   \
  X(ColorRGBVindController, VindController, Concrete)       \
  X(EulerVindController, VindController, Concrete)          \
  X(FloatVindController, VindController, Concrete)          \
  X(IntVindController, VindController, Concrete)            \
  X(IVector3VindController, VindController, Concrete)       \
  X(MorphVindController, VindController, Concrete)          \
  X(QuaternionVindController, VindController, Concrete)     \
  X(Vector2VindController, VindController, Concrete)        \
  X(Vector3VindController, VindController, Concrete)        \
  X(EffectState, Object, Abstract)                          \
  X(EffectBillboard, EffectState, Concrete)                 \
  X(EffectBillboardWithTrail, EffectState, Concrete)        \
  X(EffectMetaballs, EffectState, Concrete)                 \
  X(EffectModel, EffectState, Concrete)                     \
  X(EffectSpikes, EffectState, Concrete)                    \
  X(EffectStream, EffectState, Concrete)                    \
  X(EffectTCBCurveField, EffectState, Concrete)             \
  X(EffectTCBCurveMorph, EffectState, Concrete)             \
  X(EffectTexDisplacement, EffectState, Concrete)           \
  X(EffectTexTransformer, EffectState, Concrete)            \
  X(IKGoal, Object, Concrete)                               \
  X(IKJoint, Object, Concrete)                              \
  X(Image, Object, Concrete)                                \
  X(Light, Object, Abstract)                                \
  X(AmbientLight, Light, Concrete)                          \
  X(DirectionalLight, Light, Concrete)                      \
  X(PointLight, Light, Concrete)                            \
  X(SpotLight, PointLight, Concrete)                        \
  X(Portal, Object, Concrete)                               \
  X(RenderState, Object, Abstract)                          \
  X(AlphaState, RenderState, Concrete)                      \
  X(BlendingState, RenderState, Concrete)                   \
  X(CgFXState, RenderState, Concrete)                       \
  X(CullState, RenderState, Concrete)                       \
  X(DitherState, RenderState, Concrete)                     \
  X(FogState, RenderState, Concrete)                        \
  X(LightState, RenderState, Concrete)                      \
  X(MaterialState, RenderState, Concrete)                   \
  X(PolygonOffsetState, RenderState, Concrete)              \
  X(ShadeState, RenderState, Concrete)                      \
  X(TextureState, RenderState, Concrete)                    \
  X(VertexColorState, RenderState, Concrete)                \
  X(WireframeState, RenderState, Concrete)                  \
  X(ZBufferState, RenderState, Concrete)                    \
  X(Renderer, Object, Unregistered)                         \
  X(OpenGLRenderer, Renderer, Unregistered)                 \
  X(VindOGLRenderer, OpenGLRenderer, Unregistered)          \
  X(ScreenPolygon, Object, Concrete)                        \
  X(Shader, Object, Abstract)                               \
  X(PixelShader, Shader, Concrete)                          \
  X(VertexShader, Shader, Concrete)                         \
  X(ShaderConst, Object, Concrete)                          \
  X(ShaderConstants, Object, Concrete)                      \
  X(SmartDataContainer, Object, Abstract)                   \
  X(SmartColorRGBDataContainer, SmartDataContainer, Concrete) \
  X(SmartIntDataContainer, SmartDataContainer, Concrete)    \
  X(SmartVector2fDataContainer, SmartDataContainer, Concrete) \
  X(SmartVector3fDataContainer, SmartDataContainer, Concrete) \
  X(Spatial, Object, Abstract)                              \
  X(Geometry, Spatial, Abstract)                            \
  X(BezierMesh, Geometry, Concrete)                         \
  X(Particles, Geometry, Concrete)                          \
  X(Polyline, Geometry, Concrete)                           \
  X(Polypoint, Geometry, Concrete)                          \
  X(TriMesh, Geometry, Concrete)                            \
  X(ClodMesh, TriMesh, Concrete)                            \
  X(TerrainPage, TriMesh, Concrete)                         \
  X(Node, Spatial, Concrete)                                \
  X(BillboardNode, Node, Concrete)                          \
  X(BspNode, Node, Concrete)                                \
  X(BspTree, BspNode, Concrete)                             \
  X(ConvexRegion, BspNode, Concrete)                        \
  X(ConvexRegionManager, BspNode, Concrete)                 \
  X(BumpMap, Node, Concrete)                                \
  X(CameraNode, Node, Concrete)                             \
  X(CameraTargetNode, Node, Concrete)                       \
  X(GlossMap, Node, Concrete)                               \
  X(LightNode, Node, Concrete)                              \
  X(LightTargetNode, Node, Concrete)                        \
  X(PlanarReflection, Node, Concrete)                       \
  X(PlanarShadow, Node, Concrete)                           \
  X(SwitchNode, Node, Concrete)                             \
  X(DlodNode, SwitchNode, Concrete)                         \
  X(Texture, Object, Concrete)

// Numbers the classes by their place in the list: Object is 0, BezierPatch 1, BezierCylinder 2,
// and so on up to Count, which is no class but the number of them. Object has to stay first, since
// the table gives the null base to whichever class has index 0; with another class there, Object
// would become its own base and a walk up the tree would not end. A class inserted in the middle
// shifts the numbers of all after it, so a number holds only within one build, while the name is
// the key that lasts.
enum class TypeIndex : int32_t {
// Only the class column matters here; base and kind are used when the same list is expanded into
// the table. Both expansions read one list, so an index and its row cannot drift apart. A class
// listed twice fails to compile as a repeated enumerator, and a base that is not in the list fails
// where the table is built.
#define QB_TYPE_INDEX(cls, base, kind) cls,
  QB_SCENE_TYPES(QB_TYPE_INDEX)
#undef QB_TYPE_INDEX
  Count
};

// Follows the list by itself, but the table's source file also asserts the total as a literal, so
// adding or removing a class means changing that number too.
inline constexpr int32_t kTypeRecordCount = static_cast<int32_t>(TypeIndex::Count);

// Declared here and defined once, so every source file sees the same addresses and comparing
// record pointers is enough to compare classes. The initialiser is visible only in the defining
// file: elsewhere the address of a record is a constant expression, but its fields are read at run
// time.
extern const TypeRecord kTypeRecords[kTypeRecordCount];

// Takes only the address and reads nothing from the record, so it can be used in constant
// expressions and in initialisers that run before main. There is no range check: Count would give
// the address one past the last record, which must not be dereferenced.
constexpr const TypeRecord* TypeRecordAt(TypeIndex index) {
  return &kTypeRecords[static_cast<int32_t>(index)];
}
