/*
 * Draws the owner mesh's triangles while the texture matrices of the chosen units are replaced by
 * one built from the parameters. Draw makes sure the units are counted, pushes and builds the
 * matrices unit by unit, draws, then pops them and restores texturing, so pushes and pops have to
 * stay in balance. The unit count bounds both loops and the local array. The stream methods pass
 * straight to the base and add no fields of their own.
 */
#include "scenegraph/effects/effect_tex_transformer.h"

#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/renderer.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// The library's translate, rotate and scale as column-order matrices
// multiplied onto the current one.
void Translate(DrawingSeam& seam, float x, float y, float z) {
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  seam.MultiplyMatrix(m);
}

// About one of the axes (0 x, 1 y, 2 z), in degrees.
void Rotate(DrawingSeam& seam, float degrees, int axis) {
  const double radians = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The two axes the rotation turns, a towards b.
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  // An element's index is 4 * column + row. Axis 2 gives a = 0 and b = 1, and 90 degrees turn (1,
  // 0, 0) into (0, 1, 0).
  m[4 * a + a] = c;
  m[4 * a + b] = s;
  m[4 * b + a] = -s;
  m[4 * b + b] = c;
  seam.MultiplyMatrix(m);
}

void Scale(DrawingSeam& seam, float x, float y, float z) {
  const float m[16] = {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
  seam.MultiplyMatrix(m);
}

}  // namespace

// Only the effect base part: the parameters start at their defaults.
void EffectTexTransformer::StreamIn(ObjectStream& stream, LinkRecord& record) { EffectState::StreamIn(stream, record); }
void EffectTexTransformer::StreamOut(ObjectStream& stream) const { EffectState::StreamOut(stream); }
int32_t EffectTexTransformer::StreamBytes() const { return EffectState::StreamBytes(); }
int32_t EffectTexTransformer::MemoryBytes() const { return ObjectMemoryBytes<EffectTexTransformer>(*this); }

DumpTree* EffectTexTransformer::BuildDumpTree(bool expand) {
  return DumpPart<EffectTexTransformer, EffectState>(this, expand);
}

bool EffectTexTransformer::EnrollFactory() {
  return EnrollFactoryEntry(
      TYPE, {&ReadNewObject<EffectTexTransformer>, &CreateDefault, &ConstructObject<EffectTexTransformer>});
}

Object* EffectTexTransformer::CreateDefault() { return new EffectTexTransformer; }

// Parameters that no stream stores: they start at their defaults.
constexpr auto kTransformerParameters = [] {
  using T = EffectTexTransformer;
  return PublishedFrom(EffectState::kFirstParameterId, Unstored(&T::order), Unstored(&T::unit), Unstored(&T::soloUnit),
                       Unstored(&T::translateX), Unstored(&T::translateY), Unstored(&T::translateZ),
                       Unstored(&T::rotateX), Unstored(&T::rotateY), Unstored(&T::rotateZ), Unstored(&T::scaleX),
                       Unstored(&T::scaleY), Unstored(&T::scaleZ));
}();

EffectTexTransformer::EffectTexTransformer() { kTransformerParameters.Publish(*this); }

void EffectTexTransformer::CountUnits(const DrawingSeam& seam) {
  unitCount_ = 1;
  if (Renderer::ExtensionListHas(seam.GetExtensions(), "GL_ARB_multitexture")) {
    const int32_t offered = seam.GetInteger(DrawingSeam::kMaxTextureUnits);
    // The clamp keeps the count within Draw's fixed array: 32 units offered become 8, and 0 or
    // less becomes 1.
    unitCount_ = offered < 1 ? 1 : offered > kMaxUnits ? kMaxUnits : offered;
  }
  unitsCounted_ = true;
}

bool EffectTexTransformer::IsSupported() {
  if (const DrawingSeam* seam = DrawingSeam::Current()) CountUnits(*seam);
  return true;
}

void EffectTexTransformer::ApplyTextureMatrix(DrawingSeam& seam) const {
  seam.MatrixMode(DrawingSeam::kTexture);
  seam.PushMatrix();
  seam.LoadIdentity();
  const auto t = [&] { Translate(seam, translateX, translateY, translateZ); };
  const auto r = [&] {
    Rotate(seam, rotateX, 0);
    Rotate(seam, rotateY, 1);
    Rotate(seam, rotateZ, 2);
  };
  const auto s = [&] { Scale(seam, scaleX, scaleY, scaleZ); };
  // The call made last acts first on a coordinate. With translateX 0.5 and scaleX 2, u = 0.25
  // becomes 1.0 under TRS (scaled, then moved) and 1.5 under SRT (moved, then scaled).
  switch (order) {
    case TRS:
      t(), r(), s();
      break;
    case RTS:
      r(), t(), s();
      break;
    case TSR:
      t(), s(), r();
      break;
    case RST:
      r(), s(), t();
      break;
    case STR:
      s(), t(), r();
      break;
    case SRT:
      s(), r(), t();
      break;
    // The push has already happened, so an unknown order draws with the identity and Draw's pop
    // still matches.
    default:
      break;
  }
}

bool EffectTexTransformer::Draw() {
  DrawingSeam* seam = DrawingSeam::Current();
  if (seam == nullptr) return true;
  // A composition loaded from its own chunks skips the pass that counts.
  if (!unitsCounted_) CountUnits(*seam);
  const int32_t n = unitCount_;
  // Values outside 1..n name no unit (and 0 every unit, for the transform).
  const auto transformed = [this](int32_t i) { return unit == 0 || unit == int64_t(i) + 1; };
  // With n = 4, a soloUnit of 2 leaves unit 1 as it is and turns off 0, 2 and 3; a soloUnit of 5
  // turns off none.
  const bool solo = soloUnit >= 1 && soloUnit <= n;
  bool textured[kMaxUnits] = {};
  bool any_transformed = false;
  for (int32_t i = 0; i < n; ++i) {
    // With a single unit the selection call is left out, since multitexturing may be absent.
    if (n > 1) seam->ActiveTextureUnit(i);
    if (transformed(i)) {
      ApplyTextureMatrix(*seam);
      any_transformed = true;
    }
    // Has to be read before the Disable below, which would otherwise be recorded as the state to
    // restore.
    textured[i] = seam->IsEnabled(DrawingSeam::kTexture2D);
    if (solo && soloUnit - 1 != i) seam->Disable(DrawingSeam::kTexture2D);
  }
  DrawMeshTriangles(*seam, ObjectCast<TriMesh>(GetOwner()));
  if (any_transformed) seam->MatrixMode(DrawingSeam::kTexture);
  for (int32_t i = 0; i < n; ++i) {
    if (n > 1) seam->ActiveTextureUnit(i);
    // Texture matrix stacks belong to the active unit, so a pop needs the same unit selected as
    // its push, and the unit parameter must not change between the loops.
    if (transformed(i)) seam->PopMatrix();
    if (textured[i]) seam->Enable(DrawingSeam::kTexture2D);
  }
  // Later effects and passes work on the model-view matrix and unit 0.
  seam->MatrixMode(DrawingSeam::kModelview);
  if (n > 1) seam->ActiveTextureUnit(0);
  return true;
}
