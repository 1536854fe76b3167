// The drawing seam on the current OpenGL context. It keeps no state of its
// own (the context holds it all), so one shared instance serves every
// OpenGL renderer and outlives the buffers made through it. While a
// renderer's state cache is open it hears what the seam changes.
#pragma once
#include "scenegraph/scene/drawing_seam.h"

class GLDrawingSeam final : public DrawingSeam {
 public:
  static GLDrawingSeam& Shared();

  void Begin(uint32_t mode) override;
  void End() override;
  void Vertex(float x, float y, float z) override;
  void Normal(float x, float y, float z) override;
  void Color(float r, float g, float b, float a) override;
  void TexCoord(float s, float t) override;
  void DrawArrays(uint32_t mode, int32_t first, int32_t count) override;
  void DrawIndexed(uint32_t mode, int32_t count, const uint32_t* indices) override;
  void DrawBoundIndexed(uint32_t mode, int32_t count, uintptr_t offset) override;
  void InterleavedArrays(uint32_t format, int32_t stride, const void* data) override;
  void VertexPointer(int32_t size, int32_t stride, const float* data) override;
  void NormalPointer(int32_t stride, const float* data) override;
  void ColorPointer(int32_t size, int32_t stride, const float* data) override;
  void TexCoordPointer(int32_t size, int32_t stride, const float* data) override;
  void EnableArray(uint32_t array) override;
  void DisableArray(uint32_t array) override;
  void PushAttributes(uint32_t mask) override;
  void PopAttributes() override;
  void PushClientAttributes(uint32_t mask) override;
  void PopClientAttributes() override;
  void MatrixMode(uint32_t mode) override;
  void PushMatrix() override;
  void PopMatrix() override;
  void LoadMatrix(const float* m) override;
  void LoadIdentity() override;
  void MultiplyMatrix(const float* m) override;
  void Enable(uint32_t capability) override;
  void Disable(uint32_t capability) override;
  void ColorMaterial(uint32_t face, uint32_t mode) override;
  void BlendFunction(uint32_t source, uint32_t destination) override;
  void LineWidth(float width) override;
  void ActiveTextureUnit(int32_t unit) override;
  void ClientTextureUnit(int32_t unit) override;
  void LoadTextureMatrix(const float* m) override;
  bool HasBuffers() const override;
  uint32_t CreateBuffer() override;
  void BindBuffer(uint32_t target, uint32_t name) override;
  void UploadBuffer(uint32_t target, int64_t bytes, const void* data, uint32_t use) override;
  void DeleteBuffer(uint32_t name) override;
  int32_t GetInteger(uint32_t name) const override;
  bool IsEnabled(uint32_t capability) const override;
  const void* GetPointer(uint32_t name) const override;
  void GetFloats(uint32_t name, float* values) const override;
  uint32_t TakeError() override;
  const char* GetExtensions() const override;
  // Normal and Vertex's calls, without a seam call a point.
  void NormalsAndVertices(const float* list, int64_t count) override;
};
