/*
 * Draws the owner mesh's texture as a relief of separate blocks on a grid in the xy plane, one
 * block per cell. Draw takes the pixels from PixelsOf, maps each cell to one pixel and turns its
 * alpha into a height and its red, green and blue into a colour. DrawCell then sends the faces of
 * that block into the quad list Draw has opened, so it must be called between Begin and End. No
 * geometry is kept: every draw reads the image again.
 */
#include "scenegraph/effects/effect_tex_displacement.h"

#include <climits>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/drawing_seam.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"

namespace {

// The order sets the parameter numbers and the stream layout; the byte count below stops the build
// if the streamed size changes.
constexpr auto kDisplacementFields = PublishedFrom(
    EffectState::kFirstParameterId, &EffectTexDisplacement::gridWidth, &EffectTexDisplacement::gridHeight,
    &EffectTexDisplacement::columns, &EffectTexDisplacement::rows, &EffectTexDisplacement::heightOffset,
    &EffectTexDisplacement::heightScale, &EffectTexDisplacement::colorScale, &EffectTexDisplacement::keyEnabled,
    &EffectTexDisplacement::keyColor, &EffectTexDisplacement::sideMode);
static_assert(kDisplacementFields.kBytes == 53);

// The pixels the relief reads: a 4-byte image of the owner's unit 0, or
// one grey pixel standing for every cell.
struct Pixels {
  // Borrowed from the image or from kGrey, and not freed here. PixelsOf drops its counted
  // reference on return, so the image has to stay with the owner until the draw ends.
  const uint8_t* data;
  int32_t width, height;
};

// The address also serves as a marker: Draw compares the data pointer with it to recognise the
// fallback.
constexpr uint8_t kGrey[4] = {128, 128, 128, 128};

// A missing texture state, texture, image or pixel block, or a pixel size other than 4 bytes,
// gives the grey pixel, so the grid is still drawn, at one uniform height.
Pixels PixelsOf(const TriMesh& mesh) {
  const Pixels grey{kGrey, 1, 1};
  CountedRef<RenderState> state = mesh.StateOfKind(RenderState::TEXTURE);
  const TextureState* textures = ObjectCast<TextureState>(state.Get());
  const Texture* texture = textures ? textures->GetTexture(0) : nullptr;
  const Image* image = texture ? texture->GetImage() : nullptr;
  if (!image || image->GetBytesPerPixel() != 4) return grey;
  const auto* data = static_cast<const uint8_t*>(image->GetData());
  const int32_t width = image->GetWidth(), height = image->GetHeight();
  // A size past what one block of pixel data can hold is no image.
  if (!data || width < 1 || height < 1 || int64_t(width) * height * 4 > INT32_MAX) return grey;
  return {data, width, height};
}

}  // namespace

QB_STREAM_FIELDS_ONLY(EffectTexDisplacement, EffectState, kDisplacementFields)

bool EffectTexDisplacement::EnrollFactory() {
  return EnrollFactoryEntry(
      TYPE, {&ReadNewObject<EffectTexDisplacement>, &CreateDefault, &ConstructObject<EffectTexDisplacement>});
}

Object* EffectTexDisplacement::CreateDefault() { return new EffectTexDisplacement; }

EffectTexDisplacement::EffectTexDisplacement() { kDisplacementFields.Publish(*this); }

int32_t EffectTexDisplacement::MemoryBytes() const { return ObjectMemoryBytes<EffectTexDisplacement>(*this); }

DumpTree* EffectTexDisplacement::BuildDumpTree(bool expand) {
  return DumpPart<EffectTexDisplacement, EffectState>(this, expand);
}

bool EffectTexDisplacement::Draw() {
  // Also protects the divisions by columns and rows below. The other early exit reports true
  // although it draws nothing.
  if (columns < 1 || rows < 1) return false;
  DrawingSeam* seam = DrawingSeam::Current();
  const TriMesh* mesh = ObjectCast<TriMesh>(GetOwner());
  if (!seam || !mesh || int64_t(columns) * rows > kMaxCells) return true;
  const Pixels pixels = PixelsOf(*mesh);
  // Texturing and colour material come back as they were for the passes
  // and effects after this one.
  seam->PushAttributes(DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kCurrentBit);
  seam->Disable(DrawingSeam::kTexture2D);
  seam->Enable(DrawingSeam::kColorMaterial);
  seam->ColorMaterial(DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse);
  seam->Begin(DrawingSeam::kQuads);
  const float cw = gridWidth / static_cast<float>(columns), ch = gridHeight / static_cast<float>(rows);
  // Image pixels per cell. A 256 pixel wide image on 64 columns gives 4, so column 10 reads pixel
  // 40; the pixels between are skipped, not averaged.
  const float sx = static_cast<float>(pixels.width) / static_cast<float>(columns);
  const float sy = static_cast<float>(pixels.height) / static_cast<float>(rows);
  // Whole halves: 4 columns run from -2 to +2 cell widths around the origin, but 5 run from -2 to
  // +3.
  const int32_t hc = columns / 2, hr = rows / 2;
  for (int32_t r = 0; r < rows; ++r) {
    // Rounding may reach one past the image: the last row and column hold.
    int32_t image_row = static_cast<int32_t>(static_cast<float>(r) * sy);
    if (image_row > pixels.height - 1) image_row = pixels.height - 1;
    for (int32_t c = 0; c < columns; ++c) {
      int32_t image_column = static_cast<int32_t>(static_cast<float>(c) * sx);
      if (image_column > pixels.width - 1) image_column = pixels.width - 1;
      const uint8_t* p =
          pixels.data == kGrey ? kGrey : pixels.data + 4 * (int64_t(image_row) * pixels.width + image_column);
      // Alpha 0 to 255 becomes 0 to 1 before scaling. With a scale of 10 and an offset of -5,
      // alpha 255 rises to 5 and alpha 0 sinks to -5.
      const float h = static_cast<float>(p[3]) * (1.0f / 255.0f) * heightScale + heightOffset;
      const float red = static_cast<float>(p[0]), green = static_cast<float>(p[1]), blue = static_cast<float>(p[2]);
      // Compares the raw pixel, before colorScale, and without tolerance: the key matches only if
      // each channel equals a byte divided by 255 in single precision. A matching cell leaves a
      // hole.
      if (keyEnabled && red / 255.0f == keyColor.r && green / 255.0f == keyColor.g && blue / 255.0f == keyColor.b)
        continue;
      const ColorRGB color(red * colorScale.r / 255.0f, green * colorScale.g / 255.0f, blue * colorScale.b / 255.0f);
      DrawCell(*seam, static_cast<float>(c - hc) * cw, static_cast<float>(r - hr) * ch, cw, ch, h, color);
    }
  }
  seam->End();
  seam->Disable(DrawingSeam::kColorMaterial);
  seam->PopAttributes();
  return true;
}

// The sign of h picks the face table, and each block spans from the ground at 0 to h. A cell at
// exactly 0 is drawn in every side mode.
void EffectTexDisplacement::DrawCell(DrawingSeam& seam, float x, float y, float w, float d, float h,
                                     const ColorRGB& color) const {
  // For positive cell sizes the corners run counterclockwise seen from the side the normal points
  // to. A negative h turns the side quads over, so the sunk table needs its own order to keep
  // that.
  struct Face {
    float normal[3];
    // Corners as (x step, y step, at height) with 1 meaning x+w, y+d or h.
    int8_t corners[4][3];
  };
  // Raised: the top, then the four sides from the ground up to h.
  static constexpr Face kRaised[5] = {
      {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
      {{0, -1, 0}, {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}},
      {{0, 1, 0}, {{1, 1, 1}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}}},
      {{-1, 0, 0}, {{0, 1, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}}},
      {{1, 0, 0}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
  };
  // Sunk: the bottom, then the sides wound the other way.
  static constexpr Face kSunk[5] = {
      {{0, 0, -1}, {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}},
      {{0, -1, 0}, {{0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}}},
      {{0, 1, 0}, {{1, 1, 1}, {0, 1, 1}, {0, 1, 0}, {1, 1, 0}}},
      {{-1, 0, 0}, {{0, 1, 1}, {0, 0, 1}, {0, 0, 0}, {0, 1, 0}}},
      {{1, 0, 0}, {{1, 0, 1}, {1, 1, 1}, {1, 1, 0}, {1, 0, 0}}},
  };
  // Flat: the front and the back of the ground quad.
  static constexpr Face kFlat[2] = {
      {{0, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}},
      {{0, 0, -1}, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
  };
  // Stays in force when h is zero or not a number, as both comparisons then fail; the flat corners
  // never use h.
  const Face* faces = kFlat;
  int32_t count = 2;
  if (h > 0.0f) {
    if (sideMode == SUNK_ONLY) return;
    faces = kRaised, count = 5;
  } else if (h < 0.0f) {
    if (sideMode == RAISED_ONLY) return;
    faces = kSunk, count = 5;
  }
  for (int32_t f = 0; f < count; ++f) {
    seam.Normal(faces[f].normal[0], faces[f].normal[1], faces[f].normal[2]);
    // The colour stays current until it is set again, so one call covers all faces of the cell.
    if (f == 0) seam.Color(color.r, color.g, color.b, 1.0f);
    for (const int8_t* corner : faces[f].corners) {
      // Each step picks one of two values: with x = 2 and w = 1, corner {1, 0, 1} becomes (3, y,
      // h).
      seam.Vertex(corner[0] ? x + w : x, corner[1] ? y + d : y, corner[2] ? h : 0.0f);
    }
  }
}
