// The effect interface of effect-file plug-ins: a compiled effect with typed,
// numbered parameters and one or more passes. The render state drives it;
// the plug-in that loads the file owns it and everything it hands out. The
// order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <cstdint>

// Parameter types. 1 holds one-byte elements, 5 a byte buffer of the
// descriptor's element count, the others four-byte elements.
inline constexpr int32_t kCgFXTypeBytes = 1;
inline constexpr int32_t kCgFXTypeBuffer = 5;
inline constexpr int32_t kCgFXTypeFirst = 1;
inline constexpr int32_t kCgFXTypeLast = 8;

// One parameter as the effect describes it. The strings belong to the
// effect; either may be null.
struct CgFXParameterDesc {
  const char* name;
  // The number under which values are set and read.
  int32_t handle;
  // Binds a standard value ("World", "EyePos", ...); matched exactly.
  const char* semantic;
  int32_t type;
  // (n, 0, 0, 0) a vector, (n, n, 0, 0) a matrix, (1, 1, 1, 1) a scalar.
  int32_t dimensions[4];
  // How many elements a get or set of the value moves.
  int32_t elementCount;
  int32_t spare;
};

// Results are negative on failure.
class CgFXEffectInterface {
 public:
  virtual int32_t GetParameterCount(int32_t* count) = 0;
  // Fills the descriptor of parameter index (0 to count - 1).
  virtual int32_t GetParameterDesc(int32_t index, CgFXParameterDesc* desc) = 0;
  // Moves count elements from value into the parameter with that handle.
  virtual int32_t SetParameterValue(int32_t handle, const void* value, int32_t count) = 0;
  // Moves count elements of the parameter with that handle into value.
  virtual int32_t GetParameterValue(int32_t handle, void* value, int32_t count) = 0;
  // Starts drawing with the effect; passes receives the number of passes.
  // flags is 0.
  virtual int32_t Begin(int32_t* passes, uint32_t flags) = 0;
  // Sets up pass index (0 to passes - 1) for what is drawn next.
  virtual int32_t SetPass(int32_t index) = 0;
  virtual int32_t End() = 0;

 protected:
  ~CgFXEffectInterface() = default;
};
