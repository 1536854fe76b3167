// The shader stream classes a geometry links to: the program base, its
// vertex and pixel kinds, and the constant list. They stand here with their
// type records only, enrolled so that a stream naming one fails cleanly; a
// geometry writes their links as 0 until their stream parts exist.
#pragma once
#include "scenegraph/core/object.h"

class Shader : public Object {
  QB_OBJECT_TYPE(Shader)

  // 0 for the base, 1 vertex program, 2 fragment program.
  virtual int32_t GetShaderType() const { return 0; }

 protected:
  Shader() = default;
  ~Shader() override = default;
};

class VertexShader : public Shader {
  QB_OBJECT_TYPE(VertexShader)
  VertexShader() = default;
  int32_t GetShaderType() const override { return 1; }

 protected:
  ~VertexShader() override = default;
};

class PixelShader : public Shader {
  QB_OBJECT_TYPE(PixelShader)
  PixelShader() = default;
  int32_t GetShaderType() const override { return 2; }

 protected:
  ~PixelShader() override = default;
};

class ShaderConstants : public Object {
  QB_OBJECT_TYPE(ShaderConstants)
  ShaderConstants() = default;

 protected:
  ~ShaderConstants() override = default;
};
