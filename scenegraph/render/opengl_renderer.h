// The renderer on OpenGL 1.1 with extensions reached through GLEW: probes
// the library once, clears the frame, turns each render-state kind into
// library state, copies raw images to the frame and sets up a triangle
// mesh's arrays under its world matrix for the effects that draw it. The
// caller makes the context current and starts GLEW (opengl::gl_start)
// before the probe and before any drawing.
#pragma once
#include <array>
#include <cstdint>

#include "scenegraph/render/gl_state_cache.h"
#include "scenegraph/scene/draw_path.h"
#include "scenegraph/scene/renderer.h"

class PlayerContext;

// Where the capability probe reads the library's strings and limits; the
// default reads the current context. Tests hand in their own.
class GLInformation {
 public:
  virtual ~GLInformation() = default;
  // glGetString; null when the library has none.
  virtual const char* GetString(uint32_t name) const;
  // glGetIntegerv.
  virtual int32_t GetInteger(uint32_t name) const;
};

// Whether a version text "major.minor[.release]..." is at least the given
// version, compared field by field. A missing release counts as 0; a text
// without major and minor (or none at all) is too old.
bool IsGLVersionAtLeast(const char* version, int32_t major, int32_t minor, int32_t release);
// The same for the current library's version string.
bool IsGLVersionAtLeast(int32_t major, int32_t minor, int32_t release);
// The current library's strings; never null ("" when there is none).
const char* GetGLVendorString();
const char* GetGLRendererString();
const char* GetGLVersionString();
const char* GetGLExtensionString();

class OpenGLRenderer : public Renderer {
  QB_OBJECT_TYPE(OpenGLRenderer)

  // Nothing but the size: the capabilities stay clear until the probe.
  OpenGLRenderer(int32_t width, int32_t height);

  void ApplyDefaultStates() override;
  void UnbindShaders() override;
  void SetClearColor(const ColorRGB& color) override;
  void ClearColorRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ClearColor() override;
  void ClearDepthRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ClearDepth() override;
  void ClearStencilRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ClearStencil() override;
  void ClearAllRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  void ClearAll() override;
  // Nothing while no player context is published. Sets up the mesh's
  // matrix and arrays; its effects issue the triangles, once per pass.
  QB_DRAW_PATH void DrawTriMesh(TriMesh* mesh) override;
  // The particles' quad mesh and the screen polygon's mesh are held for the
  // call and dropped: neither is drawn.
  void DrawScreenPolygonMesh(ScreenPolygon* polygon) override;
  void DrawParticles(Particles* particles) override;
  // A mirror with the stencil buffer: the plane marked, pushed to the far
  // plane, the objects reflected through it, the plane blended over by its
  // reflectance, then the objects themselves. Without stencil reflections
  // (or inside a reflection) the plane and the objects are drawn plainly.
  void DrawPlanarReflection(PlanarReflection* node) override;
  // The casters, then the plane writing the shadow's stencil value where it
  // passes the depth test; no shadow geometry is drawn. Without stencil
  // bits, the plane and then the casters.
  void DrawPlanarShadow(PlanarShadow* node) override;
  void DrawTextureProjection(TextureProjector* node) override;
  // The passes of RunBumpPasses and RunGlossPasses.
  void DrawBumpMap(BumpMap* node) override;
  void DrawGlossMap(GlossMap* node) override;
  // A top-down BGR image of exactly the target size, at the target's origin.
  void DrawPixels(const void* data) override;
  // The tree with the applied-state records open: a call that changes
  // nothing is left out, from records that start knowing nothing.
  void DrawSubtree(Spatial* root) override;
  // The records opened and closed as a tree's draw does, for states
  // applied outside a tree.
  void OpenAppliedStates();
  void CloseAppliedStates();
  QB_DRAW_PATH void ApplyAlphaState(AlphaState* state) override;
  QB_DRAW_PATH void ApplyBlendingState(BlendingState* state) override;
  QB_DRAW_PATH void ApplyCullState(CullState* state) override;
  QB_DRAW_PATH void ApplyDitherState(DitherState* state) override;
  QB_DRAW_PATH void ApplyFogState(FogState* state) override;
  QB_DRAW_PATH void ApplyLightState(LightState* state) override;
  QB_DRAW_PATH void ApplyMaterialState(MaterialState* state) override;
  QB_DRAW_PATH void ApplyPolygonOffsetState(PolygonOffsetState* state) override;
  QB_DRAW_PATH void ApplyShadeState(ShadeState* state) override;
  // Per unit below the unit count: the unit's texture bound through its
  // image with the texture's wrap, filter, border colour, hint, environment
  // and coordinate generation; a unit without a texture (or whose image
  // binds nothing) has texturing off unless a multi-pass effect reserved it.
  QB_DRAW_PATH void ApplyTextureState(TextureState* state) override;
  QB_DRAW_PATH void ApplyVertexColorState(VertexColorState* state) override;
  QB_DRAW_PATH void ApplyWireframeState(WireframeState* state) override;
  QB_DRAW_PATH void ApplyZBufferState(ZBufferState* state) override;
  QB_DRAW_PATH void ApplyCgFXState(CgFXState* state) override;
  // A shader binds when the renderer's program level reaches the version of
  // its program 0.
  bool CanUsePixelShader(PixelShader* shader) override;
  bool CanUseVertexShader(VertexShader* shader) override;
  // Null switches the kind off; a shader above the level changes nothing;
  // otherwise the program is created on first use and bound.
  QB_DRAW_PATH bool BindVertexShader(VertexShader* shader) override;
  QB_DRAW_PATH bool BindPixelShader(PixelShader* shader) override;
  // Deletes the shader's program, and forgets the shader where it is bound.
  void ReleaseShader(Shader* shader) override;
  // Deletes the library texture the renderer kept in the texture.
  void ReleaseTexture(Texture* texture) override;
  // Each constant in order: type 22 skipped, 23 as stored, the others
  // recomputed first (a recompute that does not fit the constant's data
  // skips it for this draw); then its registers as program locals.
  void UploadPixelShaderConstants(ShaderConstants* constants, Geometry* geometry) override;
  void UploadVertexShaderConstants(ShaderConstants* constants, Geometry* geometry) override;
  // Types 4 to 7 are matrices (16 floats) read from the library or the
  // world matrix field; option 0 transposes them, 1 keeps them, 2 gives the
  // inverse's transpose and 3 the inverse (zeros when singular).
  void GetShaderConstant(float* out, Geometry* geometry, int32_t type, int32_t option) override;

  // The renderer's own operations, in their fixed order.
  virtual void InitializeCapabilities();
  virtual void EnableVertexArrays();
  virtual void SetFragmentProgramLocals(int32_t first_register, const float* data, int32_t count);
  virtual void SetVertexProgramLocals(int32_t first_register, const float* data, int32_t count);
  virtual void CreateProgram(Shader* shader);

  // The probe's source; null (the default) reads the current context. Not
  // owned: it must outlive the probe, and its extension text the renderer.
  void SetInformationSource(const GLInformation* source) { information_ = source; }

  // The world matrix of the mesh being drawn, in OpenGL's column order.
  float worldMatrix[16] = {};
  // Whether the library has vertex buffer objects.
  bool bufferObjects = false;

 protected:
  ~OpenGLRenderer() override = default;

 private:
  // A plane mesh drawn by a multi-pass operation: its shaders and states
  // when they are resolved (as the mesh's own draw does), then the mesh.
  void DrawPlaneMesh(TriMesh* plane);
  // Those shaders and states alone, when they are resolved.
  void ApplyPlaneStates(TriMesh* plane);
  // Makes unit n the active one when there is more than one (with the cache
  // open, by the next call that needs it).
  void SelectTextureUnit(int32_t n);
  // The same for the client-side texture-coordinate array.
  void SelectClientTextureUnit(int32_t n);
  // One texture on the active unit; the combiner's part of it.
  void ApplyTexture(Texture& texture);
  void ApplyCombine(const Texture& texture);
  // Whether the bound vertex shader (if any) reads texture-coordinate set n.
  bool ReadsTexcoordSet(int32_t n) const;
  void UploadConstants(ShaderConstants* constants, Geometry* geometry, bool vertex);
  // The clears' frame: dithering off, the scissor box around the clear.
  void ClearInBox(uint32_t mask, int32_t box_x, int32_t box_y, int32_t box_width, int32_t box_height);
  // The mesh's effects, once per pass of the CgFX effect in force.
  void DrawPasses(TriMesh* mesh, PlayerContext* context);

  const GLInformation* information_ = nullptr;
  GLStateCache gl_;
};

// The renderer the scene player owns: the player's graphics device presents
// the frame, so presenting does nothing.
class VindOGLRenderer : public OpenGLRenderer {
  QB_OBJECT_TYPE(VindOGLRenderer)

  VindOGLRenderer() : VindOGLRenderer(320, 200) {}
  VindOGLRenderer(int32_t width, int32_t height) : OpenGLRenderer(width, height) {}

  void PresentFrame() override {}

 protected:
  ~VindOGLRenderer() override = default;
};
