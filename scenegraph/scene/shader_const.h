// One program constant of a vertex or pixel shader: count float4 registers
// loaded from a first register. Types 0 to 21 are recomputed by the renderer
// for every draw, 22 is never uploaded, 23 is uploaded as stored.
#pragma once
#include <cstdint>

#include "scenegraph/core/object.h"

class ShaderFileReader;
class ShaderFileWriter;

class ShaderConst : public Object {
  QB_OBJECT_STREAMED(ShaderConst)

  static constexpr int32_t kNeverUploaded = 22;
  static constexpr int32_t kStored = 23;

  // Register 0, no data, count 0, type 23, option 0, no name.
  ShaderConst();
  // Count float4 of zeros; a negative count holds none.
  ShaderConst(const char* name, int32_t first_register, int32_t count, int32_t type, int32_t option);
  // A copy of other, or an empty constant for null.
  explicit ShaderConst(const ShaderConst* other);
  void Assign(const ShaderConst& other);

  // The file form: register, count, data, type, option, name.
  void WriteBinary(ShaderFileWriter& writer) const;
  // Fills this constant only when the whole record reads.
  bool ReadBinary(ShaderFileReader& reader);

  const char* GetConstantName() const { return constantName_; }
  int32_t GetCount() const { return count_; }
  float* GetData() { return data_; }
  const float* GetData() const { return data_; }
  // The floats the data holds: 4 × count.
  int32_t FloatCount() const { return 4 * count_; }
  // The recompute of an automatic type writes through here: n floats, which
  // must fit the data. False, data untouched, otherwise.
  bool StoreRecomputed(const float* values, int32_t n);

  int32_t firstRegister = 0;
  int32_t type = kStored;
  int32_t option = 0;

 protected:
  ~ShaderConst() override;

 private:
  void SetContents(const char* name, int32_t count, const float* data);

  float* data_ = nullptr;
  int32_t count_ = 0;
  char* constantName_ = nullptr;
};
