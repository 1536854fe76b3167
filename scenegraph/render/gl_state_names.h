// The values the applied-state records keep, by the library's names, in
// the order of their entries; the records and their readback check share
// them.
#pragma once
#include <GL/glew.h>

namespace gl_state_names {

// The capability each field of the global records switches, in the order
// of the fields (0 for a value that is not a switch); lights and texturing
// have records of their own.
inline constexpr GLenum kFieldCapabilities[] = {
    GL_ALPHA_TEST, 0, GL_BLEND, 0, 0, 0, GL_CULL_FACE, 0, 0, GL_DITHER, GL_FOG, 0, 0, 0, 0, 0, 0, GL_LIGHTING, 0,
    0, 0, 0, 0, 0, 0, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, 0, 0, 0, 0,
    GL_COLOR_MATERIAL, GL_DEPTH_TEST, 0, 0, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_NORMALIZE, GL_LINE_STIPPLE,
    GL_CLIP_PLANE0, GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB, 0, 0};
inline constexpr GLenum kUnitCapabilities[] = {GL_TEXTURE_2D, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                        GL_TEXTURE_GEN_Q};
inline constexpr GLenum kClientArrays[] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY};
// A light's values in the order its application issues them.
inline constexpr GLenum kLightNames[] = {GL_AMBIENT,           GL_DIFFUSE,       GL_SPECULAR,
                                         GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION,
                                         GL_POSITION,          GL_SPOT_CUTOFF,   GL_SPOT_DIRECTION,
                                         GL_SPOT_EXPONENT};
// Where each of them lies in a light's record: its slot of four floats (see
// GLStateCache::LightSlot), its first lane and how many floats it has.
struct LightPlace {
  unsigned char slot, lane, floats;
};
inline constexpr LightPlace kLightPlaces[] = {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 1}, {3, 1, 1},
                                              {3, 2, 1}, {4, 0, 4}, {5, 0, 1}, {6, 0, 4}, {5, 1, 1}};
inline constexpr GLenum kEnvNames[] = {GL_TEXTURE_ENV_MODE,  GL_TEXTURE_ENV_COLOR, GL_COMBINE_RGB_ARB,   GL_COMBINE_ALPHA_ARB,
                                GL_SOURCE0_RGB_ARB,   GL_SOURCE1_RGB_ARB,   GL_SOURCE2_RGB_ARB,   GL_SOURCE0_ALPHA_ARB,
                                GL_SOURCE1_ALPHA_ARB, GL_SOURCE2_ALPHA_ARB, GL_OPERAND0_RGB_ARB,  GL_OPERAND1_RGB_ARB,
                                GL_OPERAND2_RGB_ARB,  GL_OPERAND0_ALPHA_ARB, GL_OPERAND1_ALPHA_ARB,
                                GL_OPERAND2_ALPHA_ARB, GL_RGB_SCALE_ARB,    GL_ALPHA_SCALE};
inline constexpr GLenum kTextureNames[] = {GL_TEXTURE_WRAP_S,     GL_TEXTURE_WRAP_T,       GL_TEXTURE_MAG_FILTER,
                                    GL_TEXTURE_MIN_FILTER, GL_TEXTURE_BORDER_COLOR, GL_TEXTURE_PRIORITY};

}  // namespace gl_state_names
