// The state enumerations as OpenGL constants. Each table is indexed by a
// value a state stores, and streams and key tracks can hold any value there:
// an index outside a table gives the entry of the kind's default value.
#pragma once
#include <GL/glew.h>

#include <cstdint>

template <class T, int32_t N>
struct TranslationTable {
  T entries[N];
  // The entry of the kind's default value.
  int32_t fallback;

  constexpr T operator[](int32_t index) const { return entries[index >= 0 && index < N ? index : fallback]; }
  static constexpr int32_t size() { return N; }
};

namespace gl_tables {

// Alpha and depth tests; default ALWAYS.
inline constexpr TranslationTable<GLenum, 8> kCompare{
    {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS}, 7};
// Culling; defaults counter-clockwise and back.
inline constexpr TranslationTable<GLenum, 2> kFrontFace{{GL_CCW, GL_CW}, 0};
inline constexpr TranslationTable<GLenum, 2> kCullFace{{GL_FRONT, GL_BACK}, 1};
// Default smooth.
inline constexpr TranslationTable<GLenum, 2> kShadeModel{{GL_FLAT, GL_SMOOTH}, 1};
// Vertex colours; defaults ambient and diffuse, both faces.
inline constexpr TranslationTable<GLenum, 5> kColorMaterialMode{
    {GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT_AND_DIFFUSE}, 4};
inline constexpr TranslationTable<GLenum, 3> kColorMaterialFace{{GL_FRONT, GL_BACK, GL_FRONT_AND_BACK}, 2};
// Textures; defaults nearest, perspective, replace, and the combiner's
// replace, texture, source colour and one.
inline constexpr TranslationTable<GLenum, 2> kTextureFilter{{GL_NEAREST, GL_LINEAR}, 0};
inline constexpr TranslationTable<GLenum, 2> kPerspectiveCorrection{{GL_FASTEST, GL_NICEST}, 1};
inline constexpr TranslationTable<GLenum, 6> kTextureApplyMode{
    {GL_REPLACE, GL_DECAL, GL_MODULATE, GL_BLEND, GL_ADD, GL_COMBINE_ARB}, 0};
inline constexpr TranslationTable<GLenum, 8> kCombineFunction{
    {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED_ARB, GL_SUBTRACT_ARB, GL_INTERPOLATE_ARB, GL_DOT3_RGB_EXT,
     GL_DOT3_RGBA_EXT},
    0};
inline constexpr TranslationTable<GLenum, 4> kCombineSource{
    {GL_TEXTURE, GL_PRIMARY_COLOR_ARB, GL_CONSTANT_ARB, GL_PREVIOUS_ARB}, 0};
inline constexpr TranslationTable<GLenum, 4> kCombineOperand{
    {GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, 0};
inline constexpr TranslationTable<GLfloat, 3> kCombineScale{{1.0f, 2.0f, 4.0f}, 0};
// Fog; defaults linear and per vertex.
inline constexpr TranslationTable<GLenum, 3> kFogMode{{GL_LINEAR, GL_EXP, GL_EXP2}, 0};
inline constexpr TranslationTable<GLenum, 2> kFogHint{{GL_FASTEST, GL_NICEST}, 0};
// Blending; defaults add, one as source and zero as destination. Saturated
// source alpha is the one source-only factor, so the destination table stops
// before it.
inline constexpr TranslationTable<GLenum, 5> kBlendEquation{
    {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX}, 0};
inline constexpr TranslationTable<GLenum, 15> kBlendSource{
    {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
     GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_SRC_ALPHA_SATURATE},
    1};
inline constexpr TranslationTable<GLenum, 14> kBlendDestination{
    {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
     GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
     GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA},
    0};

// Streams and key tracks may put any float in a state, and the library
// refuses a value outside its range, leaving the previous mesh's in force.
// A NaN compares false both ways and takes the lower bound.
inline float ClampedTo(float value, float low, float high) {
  if (!(value >= low)) return low;
  return value > high ? high : value;
}

}  // namespace gl_tables
