// Helpers on raw arrays of sixteen floats in the row order of Matrix4f, for
// the renderer side. Each output may alias an input.
#pragma once

// out = A·B.
void MultiplyMatrix4(const float* a, const float* b, float* out);
// out(i, j) = in(j, i): the engine's row order into OpenGL's column order.
void TransposeMatrix4(const float* in, float* out);
// out(j) = sum over k of v(k)·M(k, j) for a four-component row vector v.
void MultiplyRowVector4(const float* v, const float* m, float* out);
constexpr float Determinant2x2(float a, float b, float c, float d) { return a * d - b * c; }
