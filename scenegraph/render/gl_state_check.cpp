// The readback check: every value the records know, asked of the library.
// Test runs switch it on (QB_CHECK_GL_STATE in the environment, set by the
// X server wrapper of the drawing tests, and so inherited by the tools they
// start); a mismatch names the state on the error output and aborts, so the
// test fails at the frame that went wrong.
#include <GL/glew.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenegraph/render/gl_state_cache.h"
#include "scenegraph/render/gl_state_names.h"

namespace {

using namespace gl_state_names;

// Values the library keeps within 0 to 1 (colours of the fixed stages,
// references, priorities) may read back clamped.
bool Near(float cached, float library) {
  // The tolerance is absolute near zero and relative further out: 0.0001 for a cached 0, about 0.1
  // for a cached 1000. A NaN on either side fails the comparison.
  const auto close = [library](float v) { return std::fabs(v - library) <= 1e-4f * (1.0f + std::fabs(v)); };
  // The cached value may match as it was given or after clamping, so a cached 1.5 agrees with a
  // library answer of 1.5 or 1.0, and a cached -0.2 with 0.
  return close(cached) || close(cached < 0.0f ? 0.0f : cached > 1.0f ? 1.0f : cached);
}

// A negative index stands for a state that exists once and leaves the bracketed number out of the
// message. The stream is flushed first because abort need not flush it.
[[noreturn]] void Fail(const char* state, int32_t index, const char* detail) {
  std::fprintf(stderr, "GL state check: %s", state);
  if (index >= 0) std::fprintf(stderr, " [%d]", index);
  std::fprintf(stderr, ": %s\n", detail);
  std::fflush(stderr);
  std::abort();
}

// Compares whole words exactly, which suits enumerants, object names and flags. The first
// difference ends the process, so later values of the same state go unreported.
void ExpectWords(const char* state, int32_t index, const uint32_t* cached, const GLint* library, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (cached[i] != static_cast<uint32_t>(library[i])) {
      char detail[96];
      std::snprintf(detail, sizeof(detail), "value %d is 0x%X in the cache, 0x%X in the library", i, cached[i],
                    static_cast<uint32_t>(library[i]));
      Fail(state, index, detail);
    }
  }
}

// The records hold floats as their bit patterns in 32-bit words. Each is copied back with memcpy,
// which avoids reading an integer through a float pointer, and then compared with a tolerance,
// since the library may round what it was given.
void ExpectFloats(const char* state, int32_t index, const uint32_t* cached_bits, const GLfloat* library,
                  int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    float cached = 0.0f;
    std::memcpy(&cached, cached_bits + i, sizeof(cached));
    if (!Near(cached, library[i])) {
      char detail[96];
      std::snprintf(detail, sizeof(detail), "value %d is %g in the cache, %g in the library", i, cached, library[i]);
      Fail(state, index, detail);
    }
  }
}

void ExpectSwitch(const char* state, int32_t index, bool cached, bool library) {
  if (cached != library) {
    Fail(state, index, cached ? "on in the cache, off in the library" : "off in the cache, on in the library");
  }
}

// GLEW's entry points are pointers that are null when they could not be loaded, so the extension
// flag alone is not enough to allow a call.
bool HasDirectState() { return GLEW_EXT_direct_state_access && glIsEnabledIndexedEXT && glGetMultiTexEnvivEXT; }

}  // namespace

bool GLStateCache::CheckRequested() {
  // Evaluated once, on the first call; a later change of the environment has no effect on this
  // process.
  static const bool requested = [] {
    const char* value = std::getenv("QB_CHECK_GL_STATE");
    // Unset, empty and anything beginning with 0 mean off, so "0" and "01" are off while "1" and
    // "yes" are on.
    return value != nullptr && value[0] != '\0' && value[0] != '0';
  }();
  return requested;
}

// Walks the records group by group and skips whatever is marked unknown, so only values the cache
// claims to know can fail. It issues nothing but queries and leaves the library's state as it was.
// It needs a current context, and the first mismatch aborts, so a normal return means that every
// comparison made agreed.
void GLStateCache::CheckAgainstLibrary() {
  // Units other than the active one are read without selecting them (a
  // selection would be a call of its own); without that, the active one only.
  const bool direct = HasDirectState();
  // These defaults remain when the selection entry points are absent; both units then come out as
  // 0.
  GLint active = GL_TEXTURE0_ARB, client_active = GL_TEXTURE0_ARB;
  if (glActiveTextureARB) glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
  if (glClientActiveTextureARB) glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &client_active);
  // The unit enumerants are consecutive, so GL_TEXTURE3_ARB minus GL_TEXTURE0_ARB gives unit 3.
  const int32_t active_unit = active - GL_TEXTURE0_ARB, client_active_unit = client_active - GL_TEXTURE0_ARB;
  // The entries of unit u stand for the library's unit u when units are
  // selectable, for the active unit when not.
  const auto library_unit = [&](int32_t u) { return selectable_units_ ? u : active_unit; };
  // With selectable units, unit 2 active and no direct access, only entry 2 passes. When units are
  // not selectable, library_unit answers the active unit for any entry, so all pass.
  const auto readable = [&](int32_t u) { return direct || library_unit(u) == active_unit; };

  // kNoUnit means the cache makes no claim about the selection, so there is nothing to compare.
  if (selectable_units_ && unit_ != kNoUnit && unit_ != active_unit) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "unit %d in the cache, %d in the library", unit_, active_unit);
    Fail("active texture unit", -1, detail);
  }
  if (selectable_client_units_ && client_unit_ != kNoUnit && client_unit_ != client_active_unit) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "unit %d in the cache, %d in the library", client_unit_, client_active_unit);
    Fail("client texture unit", -1, detail);
  }
  // Zero marks the mode as unknown; it is free for that because no matrix mode enumerant is zero.
  if (matrix_mode_ != 0) {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    ExpectWords("matrix mode", -1, &matrix_mode_, &mode, 1);
  }

  // The index serves both as field number and as position in kFieldCapabilities, so the two must
  // stay in step: a field inserted in one needs an entry at the same place in the other. Entries
  // of 0 are values rather than switches and are left to the reads further down.
  for (size_t i = 0; i < kFields; ++i) {
    if (kFieldCapabilities[i] == 0 || !fields_[i].known) continue;
    char state[48];
    std::snprintf(state, sizeof(state), "capability 0x%X", kFieldCapabilities[i]);
    ExpectSwitch(state, -1, fields_[i].bits[0] != 0, glIsEnabled(kFieldCapabilities[i]) == GL_TRUE);
  }
  // Every OpenGL implementation with fixed lighting offers at least eight lights, and their
  // enumerants are consecutive, so GL_LIGHT0 plus the index is valid throughout.
  for (int32_t light = 0; light < 8; ++light) {
    const Tri on = light_on_[static_cast<size_t>(light)];
    if (on != kUnknown) {
      ExpectSwitch("light", light, on == kOn, glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(light)) == GL_TRUE);
    }
  }
  // The value obtained by reading counts only while the field's own record is unknown; once that
  // is known, this one is not consulted.
  if (!fields_[kColorTracking].known && seen_tracking_ != kUnknown) {
    ExpectSwitch("colour tracking as read", -1, seen_tracking_ == kOn, glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE);
  }
  for (int32_t u = 0; u < kUnits; ++u) {
    if (!readable(u)) continue;
    const auto unit = static_cast<size_t>(u);
    // The texture environment queries take the unit as an enumerant, the indexed ones as a plain
    // number. For unit 2 that is GL_TEXTURE2_ARB here and 2 in the calls that use library_unit
    // directly.
    const GLenum texture_unit = GL_TEXTURE0_ARB + static_cast<GLenum>(library_unit(u));
    for (size_t i = 0; i < std::size(kUnitCapabilities); ++i) {
      const Tri entry = units_[unit].switches[i];
      if (entry == kUnknown) continue;
      const GLenum capability = kUnitCapabilities[i];
      // The plain query answers for the active unit, which is the right one here because readable
      // has already turned away the others.
      const bool on = direct ? glIsEnabledIndexedEXT(capability, static_cast<GLuint>(library_unit(u))) == GL_TRUE
                             : glIsEnabled(capability) == GL_TRUE;
      char state[48];
      std::snprintf(state, sizeof(state), "unit capability 0x%X", capability);
      ExpectSwitch(state, u, entry == kOn, on);
    }
    // A recorded name of 0 is not compared, so only bindings of named textures are checked.
    if (units_[unit].bound != 0) {
      GLint name = 0;
      if (direct) {
        glGetIntegerIndexedvEXT(GL_TEXTURE_BINDING_2D, static_cast<GLuint>(library_unit(u)), &name);
      } else {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
      }
      ExpectWords("texture binding of unit", u, &units_[unit].bound, &name, 1);
    }
    // Slot i belongs to kEnvNames[i]; reordering either side alone would compare values of
    // different parameters.
    for (size_t i = 0; i < std::size(kEnvNames); ++i) {
      const Slot& slot = units_[unit].env[i];
      if (!slot.known) continue;
      const GLenum name = kEnvNames[i];
      char state[48];
      std::snprintf(state, sizeof(state), "texture environment 0x%X of unit", name);
      // These three are recorded as float bits, the rest as integers. A scale of 1 is held as
      // 0x3F800000 and would never equal the integer 1 in a word comparison.
      if (name == GL_TEXTURE_ENV_COLOR || name == GL_RGB_SCALE_ARB || name == GL_ALPHA_SCALE) {
        GLfloat values[4] = {};
        if (direct) {
          glGetMultiTexEnvfvEXT(texture_unit, GL_TEXTURE_ENV, name, values);
        } else {
          glGetTexEnvfv(GL_TEXTURE_ENV, name, values);
        }
        ExpectFloats(state, u, slot.bits.data(), values, name == GL_TEXTURE_ENV_COLOR ? 4 : 1);
      } else {
        GLint value = 0;
        if (direct) {
          glGetMultiTexEnvivEXT(texture_unit, GL_TEXTURE_ENV, name, &value);
        } else {
          glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
        }
        ExpectWords(state, u, slot.bits.data(), &value, 1);
      }
    }
  }
  for (size_t i = 0; i < std::size(kClientArrays); ++i) {
    if (client_arrays_[i] == kUnknown) continue;
    char state[48];
    std::snprintf(state, sizeof(state), "client array 0x%X", kClientArrays[i]);
    ExpectSwitch(state, -1, client_arrays_[i] == kOn, glIsEnabled(kClientArrays[i]) == GL_TRUE);
  }
  for (int32_t u = 0; u < kUnits; ++u) {
    const Tri entry = texcoord_arrays_[static_cast<size_t>(u)];
    if (entry == kUnknown) continue;
    // The client arrays of other units cannot be read without a selection.
    if ((selectable_client_units_ ? u : client_active_unit) != client_active_unit) continue;
    // This query answers for the active client unit, which is a selection separate from the active
    // texture unit used above.
    const bool on = glIsEnabled(GL_TEXTURE_COORD_ARRAY) == GL_TRUE;
    ExpectSwitch("texture coordinate array of client unit", u, entry == kOn, on);
  }

  // The single values, each with what the library answers for it.
  struct SingleRead {
    Field which;
    const char* state;
    GLenum name;
    // At most 4, the size of the arrays the values are read into.
    int32_t count;
    // Must match how the record stores the value. An integer query would round a fog distance and
    // spread colour components over the integer range, so float records need the float query.
    bool floats;
  };
  // Holds the fields that one query answers in the same layout as the record; those needing two
  // queries or a different layout follow separately. Integer entries are compared exactly, so the
  // depth mask has to be recorded as 0 or 1, the form in which the library returns it.
  static constexpr SingleRead kSingleReads[] = {
      {kFrontFace, "front face", GL_FRONT_FACE, 1, false},
      {kCullFace, "culled face", GL_CULL_FACE_MODE, 1, false},
      {kShadeModel, "shade model", GL_SHADE_MODEL, 1, false},
      {kDepthFunc, "depth function", GL_DEPTH_FUNC, 1, false},
      {kDepthMask, "depth writes", GL_DEPTH_WRITEMASK, 1, false},
      {kBlendEquation, "blend equation", GL_BLEND_EQUATION, 1, false},
      {kBlendColor, "blend colour", GL_BLEND_COLOR, 4, true},
      {kFogHint, "fog hint", GL_FOG_HINT, 1, false},
      {kPerspectiveHint, "perspective correction hint", GL_PERSPECTIVE_CORRECTION_HINT, 1, false},
      {kModelAmbient, "light model ambient", GL_LIGHT_MODEL_AMBIENT, 4, true},
      {kColorControl, "light model colour control", GL_LIGHT_MODEL_COLOR_CONTROL, 1, false},
      {kFogStart, "fog start", GL_FOG_START, 1, true},
      {kFogEnd, "fog end", GL_FOG_END, 1, true},
      {kFogDensity, "fog density", GL_FOG_DENSITY, 1, true},
      {kFogColor, "fog colour", GL_FOG_COLOR, 4, true},
      {kFogMode, "fog mode", GL_FOG_MODE, 1, false},
      {kArrayBuffer, "array buffer", GL_ARRAY_BUFFER_BINDING_ARB, 1, false},
  };
  for (const SingleRead& read : kSingleReads) {
    const Slot& slot = fields_[read.which];
    if (!slot.known) continue;
    if (read.floats) {
      GLfloat values[4] = {};
      glGetFloatv(read.name, values);
      ExpectFloats(read.state, -1, slot.bits.data(), values, read.count);
    } else {
      GLint values[4] = {};
      glGetIntegerv(read.name, values);
      ExpectWords(read.state, -1, slot.bits.data(), values, read.count);
    }
  }
  if (const Slot& slot = fields_[kPolygonMode]; slot.known) {
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    // The library answers one mode for front faces and one for back faces, while the record holds
    // a single mode for both. It is doubled so that a difference on either side is caught.
    const uint32_t both[2] = {slot.bits[0], slot.bits[0]};
    ExpectWords("polygon mode", -1, both, modes, 2);
  }
  if (const Slot& slot = fields_[kAlphaFunc]; slot.known) {
    GLint func = 0;
    GLfloat reference = 0.0f;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &func);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    // The slot mixes two kinds of value: word 0 is the function's enumerant, word 1 the reference
    // as float bits. Each therefore needs its own comparison.
    ExpectWords("alpha function", -1, slot.bits.data(), &func, 1);
    ExpectFloats("alpha reference", -1, slot.bits.data() + 1, &reference, 1);
  }
  // Two names the library answers for one slot.
  const auto pair = [](const char* state, const Slot& slot, GLenum first, GLenum second) {
    // The order of the names must follow the slot's words: for blending, the source factor is word
    // 0 and the destination factor word 1.
    GLint values[2] = {};
    glGetIntegerv(first, &values[0]);
    glGetIntegerv(second, &values[1]);
    ExpectWords(state, -1, slot.bits.data(), values, 2);
  };
  if (fields_[kBlendFunc].known) pair("blend function", fields_[kBlendFunc], GL_BLEND_SRC, GL_BLEND_DST);
  // The recorded mode takes precedence; the one obtained by reading is compared only when there is
  // none.
  if (fields_[kColorMaterialMode].known) {
    pair("colour tracking mode", fields_[kColorMaterialMode], GL_COLOR_MATERIAL_FACE, GL_COLOR_MATERIAL_PARAMETER);
  } else if (seen_tracking_mode_.known) {
    pair("colour tracking mode as read", seen_tracking_mode_, GL_COLOR_MATERIAL_FACE, GL_COLOR_MATERIAL_PARAMETER);
  }
  if (const Slot& slot = fields_[kPolygonOffset]; slot.known) {
    GLfloat offset[2] = {};
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &offset[0]);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &offset[1]);
    ExpectFloats("polygon offset", -1, slot.bits.data(), offset, 2);
  }
  static constexpr struct {
    Field which;
    const char* state;
    GLenum name;
    int32_t count;
  } kMaterialReads[] = {{kEmission, "material emission", GL_EMISSION, 4},
                        {kAmbient, "material ambient", GL_AMBIENT, 4},
                        {kDiffuse, "material diffuse", GL_DIFFUSE, 4},
                        {kSpecular, "material specular", GL_SPECULAR, 4},
                        {kShininess, "material shininess", GL_SHININESS, 1}};
  for (const auto& read : kMaterialReads) {
    const Slot& slot = fields_[read.which];
    if (!slot.known) continue;
    GLfloat values[4] = {};
    // The query accepts one face at a time, and only the front material is compared.
    glGetMaterialfv(GL_FRONT, read.name, values);
    ExpectFloats(read.state, -1, slot.bits.data(), values, read.count);
  }

  // Positions and directions went out under a model-view matrix; the
  // library holds them in eye space, so they are compared only while that
  // matrix is still the library's.
  GLfloat modelview[16] = {};
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int32_t light = 0; light < 8; ++light) {
    const LightRecord& record = lights_[static_cast<size_t>(light)];
    if (!record.known) continue;
    for (size_t i = 0; i < std::size(kLightNames); ++i) {
      const GLenum name = kLightNames[i];
      // kLightNames and kLightPlaces run in parallel. GL_LINEAR_ATTENUATION is entry 4 in both,
      // and its place {3, 1, 1} means one float in lane 1 of slot 3.
      const std::array<float, 4>& held = record.values[kLightPlaces[i].slot];
      GLfloat values[4] = {};
      glGetLightfv(GL_LIGHT0 + static_cast<GLenum>(light), name, values);
      char state[48];
      std::snprintf(state, sizeof(state), "light value 0x%X of light", name);
      uint32_t given[4];
      std::memcpy(given, held.data(), sizeof(given));
      if (name == GL_POSITION || name == GL_SPOT_DIRECTION) {
        // After a change of matrix the eye-space value cannot be rebuilt from the current one, so
        // this value is passed over while the light's others are still compared.
        if (record.matrix != modelview_) continue;
        // A direction has three components and is turned by the upper 3x3 part only, so
        // translation does not affect it; a position uses all four, including w.
        const int32_t rows = name == GL_POSITION ? 4 : 3;
        uint32_t eye[4] = {};
        for (int32_t r = 0; r < rows; ++r) {
          float sum = 0.0f;
          // The library returns matrices column by column, so row r of column c is at 4 * c + r.
          // With a pure translation of -5 along z, held in element 14, the position (1, 2, 3, 1)
          // gets an eye z of 3 - 5 = -2; with w = 0 it would stay 3.
          for (int32_t c = 0; c < rows; ++c) sum += modelview[4 * c + r] * held[static_cast<size_t>(c)];
          std::memcpy(&eye[r], &sum, sizeof(sum));
        }
        ExpectFloats(state, light, eye, values, rows);
      } else {
        ExpectFloats(state, light, given + kLightPlaces[i].lane, values, kLightPlaces[i].floats);
      }
    }
  }

  // Each texture's parameters, read by name.
  if (!direct || !glGetTextureParameterivEXT) return;
  for (const TextureRecord& texture : textures_) {
    // A name that has been deleted, or was generated but never bound, is not a texture to the
    // library and has no parameters to compare.
    if (glIsTexture(texture.name) != GL_TRUE) continue;
    for (size_t i = 0; i < std::size(kTextureNames); ++i) {
      // Bit i of the mask belongs to kTextureNames[i]; the minifying filter is entry 3 and so bit
      // 8. Parameters with a clear bit are skipped one by one.
      if (!(texture.known & (1u << i))) continue;
      const uint32_t* words = ParameterWords(texture, i);
      const GLenum name = kTextureNames[i];
      char state[64];
      std::snprintf(state, sizeof(state), "parameter 0x%X of texture", name);
      if (name == GL_TEXTURE_BORDER_COLOR || name == GL_TEXTURE_PRIORITY) {
        GLfloat values[4] = {};
        glGetTextureParameterfvEXT(texture.name, GL_TEXTURE_2D, name, values);
        // The texture's name takes the place of the index, so the message tells which texture
        // differs.
        ExpectFloats(state, static_cast<int32_t>(texture.name), words, values,
                     static_cast<int32_t>(ParameterWordCount(i)));
      } else {
        GLint value = 0;
        glGetTextureParameterivEXT(texture.name, GL_TEXTURE_2D, name, &value);
        ExpectWords(state, static_cast<int32_t>(texture.name), words, &value, 1);
      }
    }
  }
}
