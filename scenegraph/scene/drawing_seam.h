// What scene objects below the renderer may ask of the graphics library:
// immediate primitives, array draws, attribute and matrix stacks, a few
// switches, buffers and a few reads. The concrete renderer owns the real
// implementation and hands it out (Renderer::GetDrawingSeam); code that has
// no renderer in its arguments (an effect's Draw, a container's buffer
// calls, an image's bind) reaches the one in force through Current(), which
// a DrawingSeamScope sets for the span of a draw.
//
// Names and values are the library's own, so the real implementation passes
// them through unchanged. A call handed a null or empty array draws nothing
// and changes no state.
#pragma once
#include <cstdint>

class DrawingSeam {
 public:
  // Primitive modes.
  static constexpr uint32_t kPoints = 0x0000, kLines = 0x0001, kLineLoop = 0x0002, kLineStrip = 0x0003,
                            kTriangles = 0x0004, kTriangleStrip = 0x0005, kTriangleFan = 0x0006, kQuads = 0x0007,
                            kQuadStrip = 0x0008, kPolygon = 0x0009;
  // Matrix modes, and the read of the current one.
  static constexpr uint32_t kModelview = 0x1700, kProjection = 0x1701, kTexture = 0x1702, kMatrixMode = 0x0BA0;
  // Reads of the current matrices (16 floats).
  static constexpr uint32_t kModelviewMatrix = 0x0BA6, kProjectionMatrix = 0x0BA7;
  // Read of the smallest and largest width of unsmoothed lines (2 floats).
  static constexpr uint32_t kAliasedLineWidthRange = 0x846E;
  // Capabilities.
  static constexpr uint32_t kCullFace = 0x0B44, kLighting = 0x0B50, kColorMaterial = 0x0B57, kDepthTest = 0x0B71,
                            kAlphaTest = 0x0BC0, kBlend = 0x0BE2, kTexture2D = 0x0DE1, kTextureGenS = 0x0C60,
                            kTextureGenT = 0x0C61, kNormalize = 0x0BA1;
  // Client arrays.
  static constexpr uint32_t kVertexArray = 0x8074, kNormalArray = 0x8075, kColorArray = 0x8076,
                            kTextureCoordArray = 0x8078;
  // Reads of the current array pointers.
  static constexpr uint32_t kVertexArrayPointer = 0x808E, kNormalArrayPointer = 0x808F,
                            kColorArrayPointer = 0x8090, kTextureCoordArrayPointer = 0x8092;
  // Colour-material faces and modes.
  static constexpr uint32_t kFront = 0x0404, kBack = 0x0405, kFrontAndBack = 0x0408, kAmbient = 0x1200,
                            kDiffuse = 0x1201, kSpecular = 0x1202, kEmission = 0x1600, kAmbientAndDiffuse = 0x1602;
  // Blend factors.
  static constexpr uint32_t kZero = 0, kOne = 1, kSrcColor = 0x0300, kOneMinusSrcColor = 0x0301, kSrcAlpha = 0x0302,
                            kOneMinusSrcAlpha = 0x0303, kDstAlpha = 0x0304, kOneMinusDstAlpha = 0x0305,
                            kDstColor = 0x0306, kOneMinusDstColor = 0x0307;
  // Attribute groups (server and client).
  static constexpr uint32_t kCurrentBit = 0x00000001, kLineBit = 0x00000004, kLightingBit = 0x00000040, kDepthBufferBit = 0x00000100,
                            kEnableBit = 0x00002000, kColorBufferBit = 0x00004000, kTransformBit = 0x00001000,
                            kTextureBit = 0x00040000, kAllAttribBits = 0x000FFFFF;
  static constexpr uint32_t kClientVertexArrayBit = 0x00000002, kClientAllAttribBits = 0xFFFFFFFF;
  // Interleaved array formats.
  static constexpr uint32_t kV3F = 0x2A21, kC4F_N3F_V3F = 0x2A26, kT2F_V3F = 0x2A27, kT2F_N3F_V3F = 0x2A2B,
                            kT2F_C4F_N3F_V3F = 0x2A2C;
  // The first texture unit; unit n is kTexture0 + n. The reads of the active
  // unit and of the number of units.
  static constexpr uint32_t kTexture0 = 0x84C0, kActiveTexture = 0x84E0, kMaxTextureUnits = 0x84E2;
  // Buffer targets and uses.
  static constexpr uint32_t kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kStaticDraw = 0x88E4,
                            kStreamDraw = 0x88E0;
  static constexpr uint32_t kNoError = 0;

  virtual ~DrawingSeam() = default;

  // Immediate primitives.
  virtual void Begin(uint32_t mode) = 0;
  virtual void End() = 0;
  virtual void Vertex(float x, float y, float z) = 0;
  virtual void Normal(float x, float y, float z) = 0;
  virtual void Color(float r, float g, float b, float a) = 0;
  virtual void TexCoord(float s, float t) = 0;

  // Array draws from client memory: count elements of the arrays in force;
  // indices are 32-bit.
  virtual void DrawArrays(uint32_t mode, int32_t first, int32_t count) = 0;
  virtual void DrawIndexed(uint32_t mode, int32_t count, const uint32_t* indices) = 0;
  // The same from the element buffer bound now, starting at byte offset.
  virtual void DrawBoundIndexed(uint32_t mode, int32_t count, uintptr_t offset) = 0;
  // Interleaved arrays of one of the formats above; stride 0 packs them.
  virtual void InterleavedArrays(uint32_t format, int32_t stride, const void* data) = 0;
  // Client-array pointers of floats, and the switches of the arrays.
  virtual void VertexPointer(int32_t size, int32_t stride, const float* data) = 0;
  virtual void NormalPointer(int32_t stride, const float* data) = 0;
  virtual void ColorPointer(int32_t size, int32_t stride, const float* data) = 0;
  virtual void TexCoordPointer(int32_t size, int32_t stride, const float* data) = 0;
  virtual void EnableArray(uint32_t array) = 0;
  virtual void DisableArray(uint32_t array) = 0;

  // Attribute stacks.
  virtual void PushAttributes(uint32_t mask) = 0;
  virtual void PopAttributes() = 0;
  virtual void PushClientAttributes(uint32_t mask) = 0;
  virtual void PopClientAttributes() = 0;

  // Matrices: 16 floats in column order.
  virtual void MatrixMode(uint32_t mode) = 0;
  virtual void PushMatrix() = 0;
  virtual void PopMatrix() = 0;
  virtual void LoadMatrix(const float* m) = 0;
  virtual void LoadIdentity() = 0;
  virtual void MultiplyMatrix(const float* m) = 0;

  // Switches.
  virtual void Enable(uint32_t capability) = 0;
  virtual void Disable(uint32_t capability) = 0;
  virtual void ColorMaterial(uint32_t face, uint32_t mode) = 0;
  virtual void BlendFunction(uint32_t source, uint32_t destination) = 0;
  virtual void LineWidth(float width) = 0;
  // Unit n of the server and of the client arrays; ignored without
  // multitexturing.
  virtual void ActiveTextureUnit(int32_t unit) = 0;
  virtual void ClientTextureUnit(int32_t unit) = 0;
  // The texture matrix of the active unit; the matrix mode is left as found.
  virtual void LoadTextureMatrix(const float* m) = 0;

  // Buffers. HasBuffers says whether the library offers them at all; the
  // others do nothing (CreateBuffer answers 0) without them.
  virtual bool HasBuffers() const = 0;
  virtual uint32_t CreateBuffer() = 0;
  virtual void BindBuffer(uint32_t target, uint32_t name) = 0;
  virtual void UploadBuffer(uint32_t target, int64_t bytes, const void* data, uint32_t use) = 0;
  virtual void DeleteBuffer(uint32_t name) = 0;

  // Reads: an integer state (the matrix mode), a switch, a current array
  // pointer, a float state into as many floats as it holds (16 for a
  // matrix), the pending error (taken off, as the library does) and the
  // extension list (never null).
  virtual int32_t GetInteger(uint32_t name) const = 0;
  // Whether a capability is on (on the active unit, for texturing).
  virtual bool IsEnabled(uint32_t capability) const = 0;
  virtual const void* GetPointer(uint32_t name) const = 0;
  virtual void GetFloats(uint32_t name, float* values) const = 0;
  virtual uint32_t TakeError() = 0;
  virtual const char* GetExtensions() const = 0;

  // Between Begin and End: a normal and then a vertex for each of count
  // points of list, six floats a point (the normal's x, y, z, then the
  // position's). The default makes the two calls a point.
  virtual void NormalsAndVertices(const float* list, int64_t count);

  // The seam of the draw in progress; null outside one.
  static DrawingSeam* Current() { return current_; }

 private:
  friend class DrawingSeamScope;
  static DrawingSeam* current_;
};

// Makes a seam the current one for its lifetime and restores the previous
// one after.
class DrawingSeamScope {
 public:
  explicit DrawingSeamScope(DrawingSeam* seam) : previous_(DrawingSeam::current_) { DrawingSeam::current_ = seam; }
  ~DrawingSeamScope() { DrawingSeam::current_ = previous_; }
  DrawingSeamScope(const DrawingSeamScope&) = delete;
  DrawingSeamScope& operator=(const DrawingSeamScope&) = delete;

 private:
  DrawingSeam* previous_;
};
