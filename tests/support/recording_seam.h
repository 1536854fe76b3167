// A drawing seam that records every call (its name and arguments) and keeps
// the little state the callers read back: the matrix mode, each mode's
// stack depth and current matrix, the active texture unit, the attribute
// stacks, what Begin opened, enabled switches, buffers made, bound and
// uploaded, a pending error, pointers and the extension list. A pop of an
// empty stack, an End without Begin and stacks left unbalanced when the seam
// dies fail the running test. Declare it before the containers whose
// buffers it makes: they delete them through it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "scenegraph/scene/drawing_seam.h"

class RecordingSeam final : public DrawingSeam {
 public:
  struct Call {
    std::string name;
    std::vector<int64_t> arguments;
    const void* pointer = nullptr;
    bool operator==(const Call&) const = default;
  };

  RecordingSeam() = default;
  ~RecordingSeam() override { ExpectBalanced(); }
  RecordingSeam(const RecordingSeam&) = delete;
  RecordingSeam& operator=(const RecordingSeam&) = delete;

  // Fails the running test unless every stack is back where it began.
  void ExpectBalanced() const {
    for (const auto& [mode, depth] : matrixDepth) EXPECT_EQ(depth, 0) << "matrix stack " << mode << " unbalanced";
    EXPECT_EQ(attributeDepth, 0) << "attribute stack unbalanced";
    EXPECT_EQ(clientAttributeDepth, 0) << "client attribute stack unbalanced";
    EXPECT_FALSE(inPrimitive) << "Begin without End";
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.name);
    return names;
  }
  std::vector<Call> CallsNamed(const std::string& name) const {
    std::vector<Call> found;
    for (const Call& call : calls)
      if (call.name == name) found.push_back(call);
    return found;
  }
  void Clear() {
    calls.clear();
    vertices.clear();
    colors.clear();
  }

  void Begin(uint32_t mode) override {
    Record("Begin", {mode});
    if (inPrimitive) ADD_FAILURE() << "Begin inside Begin";
    inPrimitive = true;
  }
  void End() override {
    Record("End", {});
    if (!inPrimitive) ADD_FAILURE() << "End without Begin";
    inPrimitive = false;
  }
  void Vertex(float x, float y, float z) override {
    RecordFloats("Vertex", {x, y, z});
    vertices.push_back({x, y, z});
  }
  void Normal(float x, float y, float z) override { RecordFloats("Normal", {x, y, z}); }
  void Color(float r, float g, float b, float a) override {
    RecordFloats("Color", {r, g, b, a});
    colors.push_back({r, g, b, a});
  }
  void TexCoord(float s, float t) override { RecordFloats("TexCoord", {s, t}); }

  void DrawArrays(uint32_t mode, int32_t first, int32_t count) override { Record("DrawArrays", {mode, first, count}); }
  void DrawIndexed(uint32_t mode, int32_t count, const uint32_t* indices) override {
    Record("DrawIndexed", {mode, count}, indices);
  }
  void DrawBoundIndexed(uint32_t mode, int32_t count, uintptr_t offset) override {
    Record("DrawBoundIndexed", {mode, count, static_cast<int64_t>(offset), bound[kElementArrayBuffer]});
  }
  void InterleavedArrays(uint32_t format, int32_t stride, const void* data) override {
    Record("InterleavedArrays", {format, stride}, data);
  }
  void VertexPointer(int32_t size, int32_t stride, const float* data) override {
    Record("VertexPointer", {size, stride}, data);
    if (data) pointers[kVertexArrayPointer] = data;
  }
  void NormalPointer(int32_t stride, const float* data) override {
    Record("NormalPointer", {stride}, data);
    if (data) pointers[kNormalArrayPointer] = data;
  }
  void ColorPointer(int32_t size, int32_t stride, const float* data) override {
    Record("ColorPointer", {size, stride}, data);
    if (data) pointers[kColorArrayPointer] = data;
  }
  void TexCoordPointer(int32_t size, int32_t stride, const float* data) override {
    Record("TexCoordPointer", {size, stride}, data);
    if (data) pointers[kTextureCoordArrayPointer] = data;
  }
  void EnableArray(uint32_t array) override { Record("EnableArray", {array}), enabledArrays.insert(array); }
  void DisableArray(uint32_t array) override { Record("DisableArray", {array}), enabledArrays.erase(array); }

  void PushAttributes(uint32_t mask) override { Record("PushAttributes", {mask}), ++attributeDepth; }
  void PopAttributes() override { Record("PopAttributes", {}), Pop(attributeDepth, "attribute"); }
  void PushClientAttributes(uint32_t mask) override {
    Record("PushClientAttributes", {mask}), ++clientAttributeDepth;
  }
  void PopClientAttributes() override { Record("PopClientAttributes", {}), Pop(clientAttributeDepth, "client attribute"); }

  void MatrixMode(uint32_t mode) override { Record("MatrixMode", {mode}), matrixMode = mode; }
  void PushMatrix() override {
    Record("PushMatrix", {matrixMode}), ++matrixDepth[matrixMode];
    Stack().push_back(Stack().back());
  }
  void PopMatrix() override {
    Record("PopMatrix", {matrixMode}), Pop(matrixDepth[matrixMode], "matrix");
    if (Stack().size() > 1) Stack().pop_back();
  }
  void LoadMatrix(const float* m) override {
    Record("LoadMatrix", {matrixMode}, m);
    if (m) std::copy(m, m + 16, Stack().back().begin());
  }
  void LoadIdentity() override { Record("LoadIdentity", {matrixMode}), Stack().back() = kIdentity; }
  void MultiplyMatrix(const float* m) override {
    Record("MultiplyMatrix", {matrixMode}, m);
    if (!m) return;
    // Column order: the product's column c is the current matrix times m's column c.
    const Matrix current = Stack().back();
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) {
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k) sum += current[4 * k + r] * m[4 * c + k];
        Stack().back()[4 * c + r] = sum;
      }
  }

  void Enable(uint32_t capability) override {
    Record("Enable", {capability}), enabled.insert(capability);
    if (capability == kTexture2D) texturedUnits.insert(activeUnit);
  }
  void Disable(uint32_t capability) override {
    Record("Disable", {capability}), enabled.erase(capability);
    if (capability == kTexture2D) texturedUnits.erase(activeUnit);
  }
  void ColorMaterial(uint32_t face, uint32_t mode) override { Record("ColorMaterial", {face, mode}); }
  void BlendFunction(uint32_t source, uint32_t destination) override { Record("BlendFunction", {source, destination}); }
  void LineWidth(float width) override { RecordFloats("LineWidth", {width}); }
  void ActiveTextureUnit(int32_t unit) override { Record("ActiveTextureUnit", {unit}), activeUnit = unit; }
  void ClientTextureUnit(int32_t unit) override { Record("ClientTextureUnit", {unit}); }
  void LoadTextureMatrix(const float* m) override { Record("LoadTextureMatrix", {}, m); }

  bool HasBuffers() const override { return buffersOffered; }
  uint32_t CreateBuffer() override {
    const uint32_t name = refuseBuffers ? 0 : nextBuffer++;
    Record("CreateBuffer", {name});
    if (name != 0) liveBuffers.insert(name);
    return name;
  }
  void BindBuffer(uint32_t target, uint32_t name) override { Record("BindBuffer", {target, name}), bound[target] = name; }
  void UploadBuffer(uint32_t target, int64_t bytes, const void* data, uint32_t use) override {
    Record("UploadBuffer", {target, bytes, use, bound[target]}, data);
    if (failUploads) error = 0x0505;
  }
  void DeleteBuffer(uint32_t name) override {
    Record("DeleteBuffer", {name});
    if (liveBuffers.erase(name) == 0) ADD_FAILURE() << "buffer " << name << " deleted but not live";
  }

  int32_t GetInteger(uint32_t name) const override {
    if (name == kMatrixMode) return static_cast<int32_t>(matrixMode);
    if (name == kActiveTexture) return static_cast<int32_t>(kTexture0) + activeUnit;
    const auto found = integers.find(name);
    return found == integers.end() ? 0 : found->second;
  }
  // Texturing is read on the active unit.
  bool IsEnabled(uint32_t capability) const override {
    return capability == kTexture2D ? texturedUnits.count(activeUnit) != 0 : enabled.count(capability) != 0;
  }
  const void* GetPointer(uint32_t name) const override {
    const auto found = pointers.find(name);
    return found == pointers.end() ? nullptr : found->second;
  }
  // The current matrix of a mode (identity until one is loaded), or a
  // preset float state (zeros when none).
  void GetFloats(uint32_t name, float* values) const override {
    const uint32_t mode = name == kModelviewMatrix ? kModelview : name == kProjectionMatrix ? kProjection : 0;
    if (mode != 0) {
      const auto found = matrices.find(mode);
      const Matrix& m = found == matrices.end() ? kIdentity : found->second.back();
      std::copy(m.begin(), m.end(), values);
      return;
    }
    const auto found = floats.find(name);
    if (found == floats.end()) {
      values[0] = 0.0f;
      return;
    }
    std::copy(found->second.begin(), found->second.end(), values);
  }
  uint32_t TakeError() override {
    Record("TakeError", {error});
    const uint32_t taken = error;
    error = kNoError;
    return taken;
  }
  const char* GetExtensions() const override { return extensions.c_str(); }

  std::vector<Call> calls;
  // The immediate vertices and colours as handed in, for checks finer than
  // the calls' thousandths.
  std::vector<std::array<float, 3>> vertices;
  std::vector<std::array<float, 4>> colors;
  // State the seam keeps; tests may preset it.
  uint32_t matrixMode = kModelview;
  int32_t activeUnit = 0;
  std::map<uint32_t, int> matrixDepth;
  using Matrix = std::array<float, 16>;
  static constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Each mode's stack, the current matrix last.
  std::map<uint32_t, std::vector<Matrix>> matrices;
  std::map<uint32_t, std::vector<float>> floats;
  int attributeDepth = 0;
  int clientAttributeDepth = 0;
  bool inPrimitive = false;
  std::set<uint32_t> enabled, enabledArrays;
  // The units whose 2D texturing is on.
  std::set<int32_t> texturedUnits;
  std::map<uint32_t, int64_t> bound;
  std::set<uint32_t> liveBuffers;
  uint32_t nextBuffer = 1;
  std::map<uint32_t, int32_t> integers;
  std::map<uint32_t, const void*> pointers;
  std::string extensions;
  uint32_t error = kNoError;
  // Whether buffers are offered at all, whether CreateBuffer answers 0, and
  // whether an upload raises an out-of-memory error.
  bool buffersOffered = true;
  bool refuseBuffers = false;
  bool failUploads = false;

 private:
  void Record(const char* name, std::vector<int64_t> arguments, const void* pointer = nullptr) {
    calls.push_back({name, std::move(arguments), pointer});
  }
  void RecordFloats(const char* name, std::initializer_list<float> values) {
    std::vector<int64_t> scaled;
    // Thousandths: enough for the values tests hand in, exact to compare.
    for (float v : values) scaled.push_back(std::llround(v * 1000.0f));
    Record(name, std::move(scaled));
  }
  std::vector<Matrix>& Stack() {
    std::vector<Matrix>& stack = matrices[matrixMode];
    if (stack.empty()) stack.push_back(kIdentity);
    return stack;
  }
  static void Pop(int& depth, const char* what) {
    if (depth == 0) {
      ADD_FAILURE() << "pop of the empty " << what << " stack";
      return;
    }
    --depth;
  }
};
