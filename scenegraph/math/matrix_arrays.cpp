/*
 * Multiplies and transposes 4x4 matrices held as plain float arrays, collecting each result in a
 * local buffer before copying it out, so that no input is overwritten while it is still being
 * read.
 */
#include "scenegraph/math/matrix_arrays.h"

void MultiplyMatrix4(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                     a[4 * i + 3] * b[12 + j];
    }
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void TransposeMatrix4(const float* in, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r[4 * i + j] = in[4 * j + i];
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

// Same result as transpose(M) times v as a column, without forming the transpose.
void MultiplyRowVector4(const float* v, const float* m, float* out) {
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
  for (int j = 0; j < 4; ++j) out[j] = r[j];
}
