// A drawing seam that takes every call and does nothing but count the
// vertices it was sent: the cost of a draw without the library's. A bench
// that keeps some calls overrides them.
#pragma once
#include <cstdint>

#include "scenegraph/scene/drawing_seam.h"

namespace bench {

// Stands in for the drawing library so that a bench times only the caller's own work. State
// changes, array set-up and draws vanish, and queries give fixed answers, chiefly zero, false or
// null. The one thing it remembers is a running count of the vertices sent one at a time, which a
// bench can read to confirm that something was drawn.
class NullSeam : public DrawingSeam {
 public:
  void Begin(uint32_t) override {}
  void End() override {}
  void Vertex(float, float, float) override { ++vertices; }
  void Normal(float, float, float) override {}
  void Color(float, float, float, float) override {}
  void TexCoord(float, float) override {}
  // Array and indexed draws leave the count alone, so a bench that tests it must draw through
  // Vertex.
  void DrawArrays(uint32_t, int32_t, int32_t) override {}
  void DrawIndexed(uint32_t, int32_t, const uint32_t*) override {}
  void DrawBoundIndexed(uint32_t, int32_t, uintptr_t) override {}
  void InterleavedArrays(uint32_t, int32_t, const void*) override {}
  void VertexPointer(int32_t, int32_t, const float*) override {}
  void NormalPointer(int32_t, const float*) override {}
  void ColorPointer(int32_t, int32_t, const float*) override {}
  void TexCoordPointer(int32_t, int32_t, const float*) override {}
  void EnableArray(uint32_t) override {}
  void DisableArray(uint32_t) override {}
  void PushAttributes(uint32_t) override {}
  void PopAttributes() override {}
  void PushClientAttributes(uint32_t) override {}
  void PopClientAttributes() override {}
  void MatrixMode(uint32_t) override {}
  void PushMatrix() override {}
  void PopMatrix() override {}
  void LoadMatrix(const float*) override {}
  void LoadIdentity() override {}
  void MultiplyMatrix(const float*) override {}
  void Enable(uint32_t) override {}
  void Disable(uint32_t) override {}
  void ColorMaterial(uint32_t, uint32_t) override {}
  void BlendFunction(uint32_t, uint32_t) override {}
  void LineWidth(float) override {}
  void ActiveTextureUnit(int32_t) override {}
  void ClientTextureUnit(int32_t) override {}
  void LoadTextureMatrix(const float*) override {}
  // Reports no buffer support, in keeping with CreateBuffer, which hands out only 0.
  bool HasBuffers() const override { return false; }
  uint32_t CreateBuffer() override { return 0; }
  void BindBuffer(uint32_t, uint32_t) override {}
  void UploadBuffer(uint32_t, int64_t, const void*, uint32_t) override {}
  void DeleteBuffer(uint32_t) override {}
  int32_t GetInteger(uint32_t) const override { return 0; }
  bool IsEnabled(uint32_t) const override { return false; }
  const void* GetPointer(uint32_t) const override { return nullptr; }
  // The caller's array is left as it was, so a caller that reads it afterwards must have filled it
  // beforehand.
  void GetFloats(uint32_t, float*) const override {}
  // Answers no error at once, so a loop that drains errors ends on its first call.
  uint32_t TakeError() override { return kNoError; }
  const char* GetExtensions() const override { return ""; }

  // Nothing in this class sets the count back to 0: it adds up over all frames, and one frame's
  // share is the difference between two readings.
  int64_t vertices = 0;
};

}  // namespace bench
