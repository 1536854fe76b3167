// The shader program objects a geometry carries and the constant lists they
// load. A shader holds two program texts with a version each; the renderer
// compiles program 0 on first use and keeps its program name in the
// shader's eight bytes of user data. Shaders also travel as binary shader
// files of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/object.h"
#include "scenegraph/scene/shader_const.h"

class ShaderFileReader;
class ShaderFileWriter;

class ShaderConstants : public Object {
  QB_OBJECT_LINKED(ShaderConstants)

  // 20480 + 16·i + c names float c of entry i's data.
  static constexpr int32_t kFirstParameter = 0x5000;

  ShaderConstants() = default;
  // The same constants, shared, in the same order.
  explicit ShaderConstants(const ShaderConstants& other);

  // The address of one float of a constant's data; null for any other ID and
  // for a kind wider than the floats left in that constant.
  void* FindParameter(int32_t id, ParamKind kind) override;

  int32_t GetQuantity() const { return static_cast<int32_t>(entries_.size()); }
  // Null beyond the list.
  CountedRef<ShaderConst> GetConstant(int32_t i) const;
  // The first entry with exactly this name; unnamed entries never match.
  CountedRef<ShaderConst> FindConstant(const char* name) const;
  ShaderConst* AddConstant(const char* name, int32_t first_register, int32_t count, int32_t type, int32_t option);
  // The same, then count × 4 values copied in.
  ShaderConst* AddConstantFloats(const char* name, int32_t first_register, int32_t count, int32_t type,
                                 int32_t option, const float* values);
  ShaderConst* AddConstantDoubles(const char* name, int32_t first_register, int32_t count, int32_t type,
                                  int32_t option, const double* values);
  // Every entry null; the list keeps its length.
  void ReleaseAll();
  // Updates every controller of the list's chain.
  bool RunControllers(float time);

  // Count, then each present entry's file form (null entries are left out).
  void WriteBinary(ShaderFileWriter& writer) const;
  // Replaces the entries only when the whole list reads.
  bool ReadBinary(ShaderFileReader& reader);

 protected:
  ~ShaderConstants() override = default;

 private:
  // The counted constant links.
  static constexpr auto Fields();

  std::vector<CountedRef<ShaderConst>> entries_;
};

class Shader : public Object {
  QB_OBJECT_LINKED(Shader)

  static constexpr int32_t kDefaultVersion = 11;

  // 0 for the base, 1 vertex program, 2 fragment program.
  virtual int32_t GetShaderType() const { return 0; }
  // Writes the binary shader file; false when it cannot be written.
  virtual bool SaveToFile(const char* path) = 0;
  // Programs with text, then the constants.
  virtual void WriteBinary(ShaderFileWriter& writer) const;
  // Replaces programs and constants only when the whole form reads.
  virtual bool ReadBinary(ShaderFileReader& reader);

  // Program i's text (NUL-terminated) or null, and its length.
  const char* GetProgram(int32_t i) const { return InRange(i) ? program_[i] : nullptr; }
  int32_t GetProgramLength(int32_t i) const { return InRange(i) ? programLength_[i] : 0; }
  // An owned copy; null or empty clears it.
  void SetProgram(int32_t i, const char* text, int32_t version);
  int32_t GetVersion(int32_t i) const { return InRange(i) ? programVersion_[i] : 0; }
  // The renderer's program object, in the first four bytes of the user data.
  uint32_t GetProgramName() const;
  void SetProgramName(uint32_t name);

  CountedRef<ShaderConstants> constants;
  uint8_t userData[8] = {};

 protected:
  explicit Shader(ShaderConstants* shader_constants);
  // Every live renderer releases its program first.
  ~Shader() override;
  DumpTree* BuildShaderDump();
  bool SaveShaderFile(const char* path) const;
  static bool InRange(int32_t i) { return i == 0 || i == 1; }

 private:
  void TakeProgram(int32_t i, char* text, int32_t length, int32_t version);

  char* program_[2] = {};
  int32_t programLength_[2] = {};
  int32_t programVersion_[2] = {kDefaultVersion, kDefaultVersion};
};

class VertexShader : public Shader {
  QB_OBJECT_LINKED(VertexShader)

  // No constants; every hint 0.
  VertexShader();
  VertexShader(ShaderConstants* shader_constants, int32_t vertex_hint, int32_t normal_hint, int32_t color_hint,
               const int32_t (&texcoord_hints)[8]);

  int32_t GetShaderType() const override { return 1; }
  bool SaveToFile(const char* path) override;
  // The eleven hints, then the shader's form.
  void WriteBinary(ShaderFileWriter& writer) const override;
  bool ReadBinary(ShaderFileReader& reader) override;
  // Null when the file cannot be opened or does not read in full.
  static CountedRef<VertexShader> LoadFromFile(const char* path);

  // Input registers the program reads; a texture-coordinate hint of -1 means
  // the program does not read that set, and it is left out.
  int32_t vertexRegisterHint = 0;
  int32_t normalRegisterHint = 0;
  int32_t colorRegisterHint = 0;
  int32_t texcoordRegisterHints[8] = {};

 protected:
  ~VertexShader() override = default;
};

class PixelShader : public Shader {
  QB_OBJECT_TYPE(PixelShader)
  // No fields of its own: the stream and link parts are the shader's.
  int32_t MemoryBytes() const override;
  DumpTree* BuildDumpTree(bool expand) override;

  explicit PixelShader(ShaderConstants* shader_constants = nullptr);

  int32_t GetShaderType() const override { return 2; }
  bool SaveToFile(const char* path) override;
  static CountedRef<PixelShader> LoadFromFile(const char* path);

 protected:
  ~PixelShader() override = default;
};
