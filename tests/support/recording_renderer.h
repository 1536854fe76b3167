// A renderer that records every operation of its own (not Object's) with
// its first argument, then does what the base does. Tests compare the
// operation names in order, or the objects they were handed. Never
// registered: renderers are not stream classes.
#pragma once
#include <string>
#include <vector>

#include "scenegraph/scene/renderer.h"

// Logs renderer operations as name and pointer pairs, so a test can check what was asked for and
// in what order. Each override appends to one shared list before anything else happens. Some then
// continue in the base, such as the frame geometry, default states, clear colour, subtree drawing
// and state locking; the rest stop at the log and answer 0, false or nothing. Tests read the list
// through the name and argument queries and empty it between phases.
inline constexpr TypeRecord kRecordingRendererRecord{TypeRecordAt(TypeIndex::Renderer), "OvkRecordingRenderer", false,
                                                     false};

class RecordingRenderer : public Renderer {
  QB_OBJECT_TYPE_AS(RecordingRenderer, &kRecordingRendererRecord)

  struct Call {
    // An owned copy, so an entry stays readable whatever string it was made from.
    std::string name;
    // Not owned, and the object may be gone by the time a test looks: compare the address, don't
    // dereference it. Null means either that the operation logs no pointer or that it was handed
    // null.
    const void* argument;
  };

  RecordingRenderer() = default;
  // The size goes straight to the base. Virtual calls made while the base is being constructed
  // don't reach the overrides here, so the log starts empty.
  RecordingRenderer(int32_t w, int32_t h) : Renderer(w, h) {}

  // The names of the calls recorded so far, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }
  // The arguments of the calls of one name, in order.
  std::vector<const void*> ArgumentsOf(const std::string& name) const {
    // Null arguments are kept, so the result's size is also the number of calls of that name.
    // After PlaceAt, DrawTriMesh(a) and DrawTriMesh(b), "DrawTriMesh" gives {a, b} and "PlaceAt"
    // gives {nullptr}.
    std::vector<const void*> arguments;
    for (const Call& call : calls)
      if (call.name == name) arguments.push_back(call.argument);
    return arguments;
  }
  // Empties the log alone; the seam and the state held by the base stay as they were.
  void Clear() { calls.clear(); }
  // The seam the renderer hands out; not owned.
  void UseSeam(DrawingSeam* seam) { SetDrawingSeam(seam); }

  // The comma operator logs first and then yields the 0; the integer argument is dropped.
  int32_t ReservedQueryA(int32_t) override { return Record("ReservedQueryA"), 0; }
  int32_t ReservedQueryB(int32_t) override { return Record("ReservedQueryB"), 0; }
  int32_t ReservedQueryC() override { return Record("ReservedQueryC"), 0; }
  void PlaceAt(int32_t px, int32_t py) override {
    // Coordinates are not pointers, so they leave no trace in the log; a test that needs them has
    // to read them back from the renderer.
    Record("PlaceAt");
    Renderer::PlaceAt(px, py);
  }
  void SetFrameSize(int32_t w, int32_t h) override {
    Record("SetFrameSize");
    Renderer::SetFrameSize(w, h);
  }
  void SetFrameRect(int32_t l, int32_t t, int32_t r, int32_t b) override {
    Record("SetFrameRect");
    Renderer::SetFrameRect(l, t, r, b);
  }
  void ReservedFrameA() override { Record("ReservedFrameA"); }
  void ReservedFrameB() override { Record("ReservedFrameB"); }
  void ReservedFrameC() override { Record("ReservedFrameC"); }
  // Unlike CloseFrame, this continues in the base, and the caller gets the base's answer.
  bool OpenFrame() override { return Record("OpenFrame"), Renderer::OpenFrame(); }
  void CloseFrame() override { Record("CloseFrame"); }
  void ReservedD() override { Record("ReservedD"); }
  void ReservedE() override { Record("ReservedE"); }
  bool ReservedF() override { return Record("ReservedF"), false; }
  void ReservedG() override { Record("ReservedG"); }
  void ApplyDefaultStates() override {
    Record("ApplyDefaultStates");
    Renderer::ApplyDefaultStates();
  }
  void UnbindShaders() override {
    Record("UnbindShaders");
    Renderer::UnbindShaders();
  }
  void SetClearColor(const ColorRGB& color) override {
    // Logs the address of the caller's colour, not its components. A temporary is gone after the
    // call, so the value can't be checked through this entry.
    Record("SetClearColor", &color);
    Renderer::SetClearColor(color);
  }
  void PresentFrame() override { Record("PresentFrame"); }
  void ClearColorRect(int32_t, int32_t, int32_t, int32_t) override { Record("ClearColorRect"); }
  void ClearColor() override { Record("ClearColor"); }
  void ClearDepthRect(int32_t, int32_t, int32_t, int32_t) override { Record("ClearDepthRect"); }
  void ClearDepth() override { Record("ClearDepth"); }
  void ClearStencilRect(int32_t, int32_t, int32_t, int32_t) override { Record("ClearStencilRect"); }
  void ClearStencil() override { Record("ClearStencil"); }
  void ClearAllRect(int32_t, int32_t, int32_t, int32_t) override { Record("ClearAllRect"); }
  void ClearAll() override { Record("ClearAll"); }
  // Answers false for every shader, null included, so callers that ask first take their path
  // without shaders.
  bool CanUsePixelShader(PixelShader* s) override { return Record("CanUsePixelShader", s), false; }
  bool CanUseVertexShader(VertexShader* s) override { return Record("CanUseVertexShader", s), false; }
  void DrawTriMesh(TriMesh* o) override { Record("DrawTriMesh", o); }
  void DrawScreenPolygonMesh(ScreenPolygon* o) override { Record("DrawScreenPolygonMesh", o); }
  void DrawTextureProjection(TextureProjector* o) override { Record("DrawTextureProjection", o); }
  void DrawPolypoint(Polypoint* o) override { Record("DrawPolypoint", o); }
  void DrawPolyline(Polyline* o) override { Record("DrawPolyline", o); }
  void DrawPlanarShadow(PlanarShadow* o) override { Record("DrawPlanarShadow", o); }
  void DrawPlanarReflection(PlanarReflection* o) override { Record("DrawPlanarReflection", o); }
  void DrawParticles(Particles* o) override { Record("DrawParticles", o); }
  void DrawGlossMap(GlossMap* o) override { Record("DrawGlossMap", o); }
  void DrawBumpMap(BumpMap* o) override { Record("DrawBumpMap", o); }
  void DrawPixels(const void* o) override { Record("DrawPixels", o); }
  void ReservedDrawA(int32_t, int32_t, int32_t, int32_t) override { Record("ReservedDrawA"); }
  void ReservedDrawB(int32_t, int32_t, int32_t, int32_t) override { Record("ReservedDrawB"); }
  // The one draw operation that continues in the base. It is logged first, so any override the
  // base calls on this renderer while handling the subtree lands after this entry.
  void DrawSubtree(Spatial* root) override {
    Record("DrawSubtree", root);
    Renderer::DrawSubtree(root);
  }
  // Stops at the log: the base's release does not run.
  void ReleaseTexture(Texture* o) override { Record("ReleaseTexture", o); }
  void LockStates(bool locked) override {
    // The flag is not logged, so locking and unlocking leave identical entries.
    Record("LockStates");
    Renderer::LockStates(locked);
  }
  // From here on the single state operations are only logged, so the base does not see the state;
  // null is logged like any other pointer.
  void ApplyAlphaState(AlphaState* s) override { Record("ApplyAlphaState", s); }
  void ApplyBlendingState(BlendingState* s) override { Record("ApplyBlendingState", s); }
  void ApplyCullState(CullState* s) override { Record("ApplyCullState", s); }
  void ApplyDitherState(DitherState* s) override { Record("ApplyDitherState", s); }
  void ApplyFogState(FogState* s) override { Record("ApplyFogState", s); }
  void ApplyLightState(LightState* s) override { Record("ApplyLightState", s); }
  void ApplyMaterialState(MaterialState* s) override { Record("ApplyMaterialState", s); }
  void ApplyPolygonOffsetState(PolygonOffsetState* s) override { Record("ApplyPolygonOffsetState", s); }
  void ApplyShadeState(ShadeState* s) override { Record("ApplyShadeState", s); }
  void ApplyTextureState(TextureState* s) override { Record("ApplyTextureState", s); }
  void ApplyVertexColorState(VertexColorState* s) override { Record("ApplyVertexColorState", s); }
  void ApplyWireframeState(WireframeState* s) override { Record("ApplyWireframeState", s); }
  void ApplyZBufferState(ZBufferState* s) override { Record("ApplyZBufferState", s); }
  void ApplyCgFXState(CgFXState* s) override { Record("ApplyCgFXState", s); }
  // Reports that nothing was bound, whichever shader is handed in.
  bool BindVertexShader(VertexShader* s) override { return Record("BindVertexShader", s), false; }
  bool BindPixelShader(PixelShader* s) override { return Record("BindPixelShader", s), false; }
  void ReleaseShader(Shader* s) override { Record("ReleaseShader", s); }
  // Logs the constants and drops the geometry.
  void UploadPixelShaderConstants(ShaderConstants* c, Geometry*) override { Record("UploadPixelShaderConstants", c); }
  void UploadVertexShaderConstants(ShaderConstants* c, Geometry*) override {
    Record("UploadVertexShaderConstants", c);
  }
  void GetShaderConstant(float* out, Geometry* geometry, int32_t type, int32_t option) override {
    // Logs the geometry, which is the second argument; the base then gets all four and is left to
    // fill the output.
    Record("GetShaderConstant", geometry);
    Renderer::GetShaderConstant(out, geometry, type, option);
  }

  // Grows until cleared. It is public, so a test can also walk names and arguments together.
  std::vector<Call> calls;

 protected:
  // Protected, so a test can't put a renderer on the stack or delete it directly.
  ~RecordingRenderer() override = default;

 private:
  // Every override goes through here. Leaving out the pointer stores null.
  void Record(const char* name, const void* argument = nullptr) { calls.push_back({name, argument}); }
};

// Enrolls nothing and reports false, so no factory entry exists to create this class from a
// stream.
inline bool RecordingRenderer::EnrollFactory() { return false; }
