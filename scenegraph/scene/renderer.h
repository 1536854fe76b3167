// The drawing interface of the scene graph. Scene objects never draw
// themselves: a leaf's draw operation hands itself back to the renderer
// (SetGeometryShaders, SetStateArray, then the draw operation of its kind),
// and the concrete renderer turns that into library calls. This base holds
// what needs no library: the target rectangle, background colour, current
// camera, capability flags (filled by the concrete renderer's probe), state
// locks and pass mode of the multi-pass effects, bound shaders, texture-unit
// reservations, the order in which fourteen states are applied, the values
// of the automatic shader constants, and the process-wide list of live
// renderers through which library objects are released everywhere at once.
//
// The virtual operations after Object's are declared in their fixed order;
// the placeholders hold their places and do nothing. Renderers have a type
// record but are never registered: no stream holds one.
#pragma once
#include <cstdint>

#include "scenegraph/core/object.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/render_state.h"

class AlphaState;
class BlendingState;
class BumpMap;
class CgFXState;
class CullState;
class DrawingSeam;
class DitherState;
class FogState;
class Geometry;
class GlossMap;
class LightState;
class MaterialState;
class Node;
class Particles;
class PixelShader;
class PlanarReflection;
class PlanarShadow;
class PolygonOffsetState;
class Polyline;
class Polypoint;
class ScreenPolygon;
class ShadeState;
class Shader;
class ShaderConstants;
class Spatial;
class Texture;
class TextureProjector;
class TextureState;
class TriMesh;
class VertexColorState;
class VertexShader;
class WireframeState;
class ZBufferState;

class Renderer : public Object {
  QB_OBJECT_TYPE(Renderer)

  // Light kinds, as the light states hold them.
  static constexpr int32_t AMBIENT_LIGHT = 0, DIRECTIONAL_LIGHT = 1, POINT_LIGHT = 2, SPOT_LIGHT = 3;
  // Pass modes of the multi-pass effects.
  static constexpr int32_t NORMAL_PASS = 0, BUMP_PASS = 1, GLOSS_FIRST_PASS = 2, GLOSS_SECOND_PASS = 3;
  static constexpr int32_t kMaxTextureUnits = 4;
  // Types of the automatic shader constants.
  static constexpr int32_t kShaderConstantTypes = 22;

  // Object's operations.
  void StreamIn(ObjectStream& stream, LinkRecord& record) override;
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override;
  bool CollectLinks(ObjectStream& stream) override;
  void StreamOut(ObjectStream& stream) const override;
  DumpTree* BuildDumpTree(bool expand) override;
  int32_t MemoryBytes() const override;
  int32_t StreamBytes() const override;

 protected:
  ~Renderer() override;

 public:
  // Object's test, then the camera's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  virtual int32_t ReservedQueryA(int32_t) { return 0; }
  virtual int32_t ReservedQueryB(int32_t) { return 0; }
  virtual int32_t ReservedQueryC() { return 0; }
  // Ignored unless both are 0 or more.
  virtual void PlaceAt(int32_t x, int32_t y);
  // Ignored unless both are above 0; hands the size to the camera.
  virtual void SetFrameSize(int32_t width, int32_t height);
  // As PlaceAt (left, top) and SetFrameSize of the rectangle's size.
  virtual void SetFrameRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
  virtual void ReservedFrameA() {}
  virtual void ReservedFrameB() {}
  virtual void ReservedFrameC() {}
  // The scene is drawn only when this answers true.
  virtual bool OpenFrame();
  virtual void CloseFrame();
  virtual void ReservedD() {}
  virtual void ReservedE() {}
  virtual bool ReservedF() { return false; }
  virtual void ReservedG() {}
  // The fourteen default states, cull before dither, under the same locks
  // as SetStateArray.
  virtual void ApplyDefaultStates();
  virtual void UnbindShaders();
  virtual void SetClearColor(const ColorRGB& color);
  virtual void PresentFrame() = 0;
  virtual void ClearColorRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void ClearColor() = 0;
  virtual void ClearDepthRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void ClearDepth() = 0;
  virtual void ClearStencilRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void ClearStencil() = 0;
  virtual void ClearAllRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void ClearAll() = 0;
  virtual bool CanUsePixelShader(PixelShader* shader);
  virtual bool CanUseVertexShader(VertexShader* shader);
  virtual void DrawTriMesh(TriMesh* mesh);
  virtual void DrawScreenPolygonMesh(ScreenPolygon* polygon);
  virtual void DrawTextureProjection(TextureProjector* node);
  virtual void DrawPolypoint(Polypoint* points);
  virtual void DrawPolyline(Polyline* polyline);
  virtual void DrawPlanarShadow(PlanarShadow* node);
  virtual void DrawPlanarReflection(PlanarReflection* node);
  virtual void DrawParticles(Particles* particles);
  virtual void DrawGlossMap(GlossMap* node);
  virtual void DrawBumpMap(BumpMap* node);
  virtual void DrawPixels(const void* data);
  virtual void ReservedDrawA(int32_t, int32_t, int32_t, int32_t) {}
  virtual void ReservedDrawB(int32_t, int32_t, int32_t, int32_t) {}
  // Draws the tree under root through Spatial::DrawIfVisible.
  virtual void DrawSubtree(Spatial* root);
  virtual void ReleaseTexture(Texture* texture);
  virtual void LockStates(bool locked);
  // One per state kind, in this fixed order (cull before dither, unlike the
  // kind numbers). Each is handed a state of its own class.
  virtual void ApplyAlphaState(AlphaState* state) = 0;
  virtual void ApplyBlendingState(BlendingState* state) = 0;
  virtual void ApplyCullState(CullState* state) = 0;
  virtual void ApplyDitherState(DitherState* state) = 0;
  virtual void ApplyFogState(FogState* state) = 0;
  virtual void ApplyLightState(LightState* state) = 0;
  virtual void ApplyMaterialState(MaterialState* state) = 0;
  virtual void ApplyPolygonOffsetState(PolygonOffsetState* state) = 0;
  virtual void ApplyShadeState(ShadeState* state) = 0;
  virtual void ApplyTextureState(TextureState* state) = 0;
  virtual void ApplyVertexColorState(VertexColorState* state) = 0;
  virtual void ApplyWireframeState(WireframeState* state) = 0;
  virtual void ApplyZBufferState(ZBufferState* state) = 0;
  virtual void ApplyCgFXState(CgFXState* state) = 0;
  virtual bool BindVertexShader(VertexShader* shader);
  virtual bool BindPixelShader(PixelShader* shader);
  virtual void ReleaseShader(Shader* shader);
  virtual void UploadPixelShaderConstants(ShaderConstants* constants, Geometry* geometry);
  virtual void UploadVertexShaderConstants(ShaderConstants* constants, Geometry* geometry);
  // The four floats of an automatic constant of the given type (0 to 21)
  // for the geometry being drawn; option is a light's index for the light
  // types. A type outside 0 to 21 leaves out unchanged.
  virtual void GetShaderConstant(float* out, Geometry* geometry, int32_t type, int32_t option);

  // What scene objects drawn by this renderer draw through; null for a
  // renderer without a library.
  DrawingSeam* GetDrawingSeam() const { return seam_; }

  // The previous camera. Null clears it.
  CountedRef<Camera> SetCamera(Camera* camera);
  CountedRef<Camera> GetCamera() const { return camera_; }

  // A geometry's resolved states, indexed by kind; nothing while all states
  // are locked, and alpha, blending and texture skipped under their locks.
  // A missing entry (or one of another class) is skipped.
  void SetStateArray(RenderState* const* states);
  void SetStateArray(const ResolvedStates& states);
  // Binds the geometry's vertex and pixel shaders; null binds none.
  void SetGeometryShaders(Geometry* geometry);
  // A screen polygon: its mesh's shaders and states once they are resolved,
  // then DrawScreenPolygonMesh. No scene walk calls it.
  void DrawScreenPolygon(ScreenPolygon* polygon);
  // Uploads the constants of the geometry's shaders when they are the bound
  // ones. Inline: every mesh's draw asks, and most draw with none bound.
  void SetShaderConstants(Geometry* geometry) {
    if (boundVertexShader != nullptr || boundPixelShader != nullptr) UploadBoundShaderConstants(geometry);
  }
  // ReleaseShader of both shaders of every geometry in the subtree (a node
  // walks its children).
  void ReleaseShaders(Spatial* root);
  // ReleaseTexture of every texture that a texture state attached in the
  // subtree holds.
  void ReleaseTextures(Spatial* root);

  // The sequencing of the bump and gloss passes, which needs no library:
  // the concrete renderer's DrawBumpMap and DrawGlossMap run these. Each
  // gives back at its end the pass mode, both locks and the bump node it
  // found, frees only the unit it reserved, and leaves the stored flag of
  // the node's blending state as it was (with library blending off). A node
  // without the members a pass needs draws its objects once.
  void RunBumpPasses(BumpMap* node);
  void RunGlossPasses(GlossMap* node);

  // Reserves unit n (0 to 3), or for n < 0 the highest free unit below the
  // unit count; the unit, or -1 when none is free.
  int32_t AllocateTextureUnit(int32_t n);
  // Outside 0 to 3 these do nothing and answer false.
  void FreeTextureUnit(int32_t n);
  // Inline: every mesh's draw asks it of each unit.
  bool IsTextureUnitBusy(int32_t n) const {
    return n >= 0 && n < kMaxTextureUnits && (textureUnitMask & (1 << n)) != 0;
  }

  // ReleaseTexture / ReleaseShader on every live renderer.
  static void ReleaseTextureOnAllRenderers(Texture* texture);
  static void ReleaseShaderOnAllRenderers(Shader* shader);
  // The live renderers, newest first.
  static Renderer* FirstLive() { return live_head_; }
  Renderer* NextLive() const { return next_live_; }

  // Whether name is one of the blank-separated tokens of the extension
  // string the concrete renderer handed over; false for a null or empty
  // name and while there is no string.
  bool IsExtensionSupported(const char* name) const;
  static bool ExtensionListHas(const char* list, const char* name);
  // The library's extension string; not copied, so it must outlive its use.
  void SetExtensionString(const char* extensions) { extensions_ = extensions; }

  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t pixelCount = 0;
  ColorRGB backgroundColor{1.0f, 1.0f, 1.0f};
  // Capabilities; all clear until the concrete renderer probes the library.
  bool multitexture = false;
  bool separateSpecular = false;
  bool stencilReflections = false;
  bool stencilBuffer = false;
  bool borderClamp = false;
  bool envAdd = false;
  bool envCombine = false;
  bool envDot3 = false;
  bool dot3BumpMapping = false;
  int32_t vertexProgramLevel = 0;
  int32_t fragmentProgramLevel = 0;
  // Locks and modes of the multi-pass effects; clear between frames.
  bool allStatesLocked = false;
  bool reversedCulling = false;
  bool reflectionInProgress = false;
  bool alphaLock = false;
  bool blendingLock = false;
  bool textureLock = false;
  int32_t passMode = NORMAL_PASS;
  // Not owned.
  BumpMap* bumpNode = nullptr;
  CgFXState* cgfxState = nullptr;
  PixelShader* boundPixelShader = nullptr;
  VertexShader* boundVertexShader = nullptr;
  // Bit n: unit n is reserved by a multi-pass effect.
  int32_t textureUnitMask = 0;
  int32_t textureUnitCount = 0;

 protected:
  Renderer();
  Renderer(int32_t width, int32_t height);

  // SetShaderConstants while a shader is bound.
  void UploadBoundShaderConstants(Geometry* geometry);
  // The constant from a geometry's resolved states (null without any).
  void ShaderConstantFromStates(float* out, RenderState* const* states, int32_t type, int32_t option) const;

  // What a multi-pass draw changes in the renderer's fields.
  struct PassSettings {
    int32_t passMode;
    bool blendingLock;
    bool textureLock;
    BumpMap* bumpNode;
  };
  PassSettings SavePassSettings() const { return {passMode, blendingLock, textureLock, bumpNode}; }
  void RestorePassSettings(const PassSettings& saved);
  // Applies the state as enabled or not, keeping its stored flag: other
  // geometry may share it.
  void ApplyBlendingAs(BlendingState* state, bool enabled);
  // Not owned: it must outlive every buffer made through it.
  void SetDrawingSeam(DrawingSeam* seam) { seam_ = seam; }

 private:
  // The fourteen states of entries indexed by kind, under the locks but
  // the lock of all states (the callers test it).
  template <class Entries>
  void ApplyStates(const Entries& at, bool cull_first);
  // Hands the new size to the camera; both already checked.
  void StoreFrameSize(int32_t new_width, int32_t new_height);

  CountedRef<Camera> camera_;
  DrawingSeam* seam_ = nullptr;
  const char* extensions_ = nullptr;
  Renderer* next_live_ = nullptr;
  static Renderer* live_head_;
};
