// The texture relief through a recording seam: the state it sets and puts
// back, the cells' boxes by height and side mode, the pixels it samples
// from the owner's image (or the grey one), the key colour, bad counts,
// the parameter map and the stream part.
#include "scenegraph/effects/effect_tex_displacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "scenegraph/core/factory_map.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/scene_graph_classes.h"
#include "tests/scenegraph/core/stream_bytes.h"
#include "tests/scenegraph/core/stream_harness.h"
#include "tests/scenegraph/scene/dump_lines.h"
#include "tests/scenegraph/scene/leaf_data.h"
#include "tests/support/pixel_images.h"
#include "tests/support/recording_seam.h"

namespace {

using Thousandths = std::array<int64_t, 3>;

// One face of the quad list: its normal, the colour in force and its four
// corners, all in thousandths as the seam keeps them.
struct Face {
  Thousandths normal, color;
  std::vector<Thousandths> corners;
};

// Replays the recorded calls in order and keeps the last colour, as the drawing state itself
// would. A Normal opens a face, a Vertex adds to the newest one, and a Color applies to the newest
// face and to those after it. This relies on a cell sending its first normal before its colour;
// with the colour first, the last face of the previous cell would be repainted.
std::vector<Face> FacesOf(const RecordingSeam& seam) {
  std::vector<Face> faces;
  Thousandths color{};
  bool inside = false;
  for (const RecordingSeam::Call& call : seam.calls) {
    const auto& a = call.arguments;
    if (call.name == "Begin") {
      // A Begin of another primitive leaves this false, so its normals and vertices are not taken
      // for quads.
      inside = a[0] == DrawingSeam::kQuads;
    } else if (call.name == "End") {
      inside = false;
    } else if (!inside) {
      // Calls outside the list, such as Enable or ColorMaterial, set no face data.
      continue;
    } else if (call.name == "Normal") {
      // The second to fifth faces of a box get their colour here, since no Color call follows
      // their normals. The first face of a cell holds the previous cell's colour until its own
      // Color arrives.
      faces.push_back({{a[0], a[1], a[2]}, color, {}});
    } else if (call.name == "Color") {
      color = {a[0], a[1], a[2]};
      // Corrects the face whose Normal came just before this colour. Before the first Normal there
      // is no face to correct, and back() on an empty vector would be undefined.
      if (!faces.empty()) faces.back().color = color;
    } else if (call.name == "Vertex" && !faces.empty()) {
      faces.back().corners.push_back({a[0], a[1], a[2]});
    }
  }
  return faces;
}

// The faces whose normal is the given one.
std::vector<Face> Facing(const std::vector<Face>& faces, Thousandths normal) {
  // Copies the matching faces in drawing order, so the result outlives a temporary argument and a
  // raised cell's top can be found by its place in the grid. Normals are whole thousandths, so an
  // exact comparison is enough.
  std::vector<Face> found;
  for (const Face& face : faces)
    if (face.normal == normal) found.push_back(face);
  return found;
}

constexpr Thousandths kUp{0, 0, 1000}, kDown{0, 0, -1000};

// Routes the relief's drawing calls into a recording seam, so these tests check call lists and
// geometry and need no window. A test builds a relief, gives it an owner with Owner, then calls
// Drawn, or lets OneCell do all three.
class EffectTexDisplacementTest : public ::testing::Test {
 protected:
  void SetUp() override { register_scene_graph_classes(); }

  // A mesh owner with the relief; with the image on unit 0 of its own
  // texture state when one is given.
  CountedRef<TriMesh> Owner(EffectTexDisplacement* relief, Image* image = nullptr) {
    // Positions and indices are not filled in: the mesh serves as the relief's owner and the way
    // to its image, and the tests look at the relief's own boxes.
    CountedRef<SmartVector3fDataContainer> vertices(new SmartVector3fDataContainer(3));
    CountedRef<SmartIntDataContainer> indices(new SmartIntDataContainer(3));
    CountedRef<TriMesh> mesh(new TriMesh(3, vertices.Get(), nullptr, nullptr, nullptr, 1, indices.Get()));
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns the mesh.
    EXPECT_TRUE(mesh->AddEffect(relief));
    if (image) {
      CountedRef<Texture> texture(new Texture);
      texture->SetImage(image);
      CountedRef<TextureState> state(new TextureState);
      state->SetTexture(0, texture.Get());
      mesh->AttachState(state.Get());
    }
    return mesh;
  }
  // One draw with the images' context published; the faces drawn.
  std::vector<Face> Drawn(EffectTexDisplacement& relief, bool* result = nullptr) {
    // Each draw starts from an empty record, so the seam's calls can still be inspected after the
    // return and belong to the latest draw alone.
    seam.Clear();
    PlayerContextScope published(&images.context);
    const bool drew = relief.Draw();
    // The result is wanted where an empty face list is not enough: a refused draw may return
    // either false or true.
    if (result) *result = drew;
    return FacesOf(seam);
  }

  // The faces of one cell 2 wide and 4 deep over a black pixel of the alpha,
  // raised or sunk by the offset.
  std::vector<Face> OneCell(float offset, uint8_t alpha, int32_t side_mode) {
    // With the default scale a cell's height is the offset plus alpha / 255 x 10. Alpha 255 gives
    // 10 at offset 0 and -5 at offset -15; alpha 0 at offset 0 gives a flat cell.
    CountedRef<Image> image = images.AddRgba(1, 1, [&](int, int) { return std::array<uint8_t, 4>{0, 0, 0, alpha}; });
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = relief->rows = 1;
    // Width and depth differ so that swapped axes show up in the corner checks.
    relief->gridWidth = 2.0f, relief->gridHeight = 4.0f;
    relief->heightOffset = offset;
    relief->sideMode = side_mode;
    // The local reference holds the owner until the draw is over, since the relief reaches the
    // image through it.
    CountedRef<TriMesh> mesh = Owner(relief.Get(), image.Get());
    return Drawn(*relief);
  }

  test_support::PixelImages images;
  RecordingSeam seam;
  // Declared after the seam it points to: members are destroyed in reverse order, so the scope
  // ends while the seam still exists.
  DrawingSeamScope scope{&seam};
};

TEST_F(EffectTexDisplacementTest, DefaultsWithoutAnImageRaiseGreyCellsAndPutTheStateBack) {
  CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
  CountedRef<TriMesh> mesh = Owner(relief.Get());
  bool drew = false;
  const std::vector<Face> faces = Drawn(*relief, &drew);
  EXPECT_TRUE(drew);
  // Five faces a cell: the top and four sides. A raised box has no bottom face.
  ASSERT_EQ(faces.size(), 64u * 64u * 5u);
  const std::vector<Face> tops = Facing(faces, kUp);
  ASSERT_EQ(tops.size(), 64u * 64u);
  for (const Face& top : tops) {
    // Fatal, because the next line indexes the corners.
    ASSERT_EQ(top.corners.size(), 4u);
    // 128/255 x 10 high, grey 128/255.
    EXPECT_EQ(top.corners[0][2], 5020);
    EXPECT_EQ(top.color, (Thousandths{502, 502, 502}));
  }
  // The first cell sits at the grid's lower corner, one unit square.
  EXPECT_EQ(tops[0].corners,
            (std::vector<Thousandths>{
                {-32000, -32000, 5020}, {-31000, -32000, 5020}, {-31000, -31000, 5020}, {-32000, -31000, 5020}}));
  // Around the list: the saved state, texturing off and colour material on;
  // afterwards everything popped.
  using Call = RecordingSeam::Call;
  // The face count asserted above guarantees far more than five calls, so these iterators stay
  // inside the record.
  const std::vector<Call> opening(seam.calls.begin(), seam.calls.begin() + 5);
  EXPECT_EQ(opening,
            (std::vector<Call>{
                {"PushAttributes", {DrawingSeam::kEnableBit | DrawingSeam::kLightingBit | DrawingSeam::kCurrentBit}},
                {"Disable", {DrawingSeam::kTexture2D}},
                {"Enable", {DrawingSeam::kColorMaterial}},
                {"ColorMaterial", {DrawingSeam::kFrontAndBack, DrawingSeam::kAmbientAndDiffuse}},
                {"Begin", {DrawingSeam::kQuads}},
            }));
  const std::vector<Call> closing(seam.calls.end() - 3, seam.calls.end());
  EXPECT_EQ(closing,
            (std::vector<Call>{{"End", {}}, {"Disable", {DrawingSeam::kColorMaterial}}, {"PopAttributes", {}}}));
  // All 4096 cells share a single quad list.
  EXPECT_EQ(seam.CallsNamed("Begin").size(), 1u);
  // The colour is set once per cell, after its first normal.
  EXPECT_EQ(seam.CallsNamed("Color").size(), 64u * 64u);
  // Calls 0 to 4 are the opening, so 5 and 6 are the first two of the first cell. FacesOf depends
  // on this order.
  EXPECT_EQ(seam.calls[5].name, "Normal");
  EXPECT_EQ(seam.calls[6].name, "Color");
}

TEST_F(EffectTexDisplacementTest, EachCellBoxFollowsItsHeightAndTheSideMode) {
  struct Case {
    const char* what;
    float offset;
    uint8_t alpha;
    int32_t side_mode;
    size_t faces;
    Thousandths first_normal;
    int64_t height;
  };
  // A raised or sunk box has five faces and a flat cell two, one up and one down. Mode 1 drops
  // sunk cells, mode 2 drops raised ones, and flat cells stay in both. Rows with no faces leave
  // the normal and height at zero, and these are not compared.
  const Case cases[] = {
      {"raised, both sides", 0.0f, 255, 0, 5, kUp, 10000},
      {"raised, raised only", 0.0f, 255, 1, 5, kUp, 10000},
      {"raised, sunk only", 0.0f, 255, 2, 0, {}, 0},
      {"sunk, both sides", -15.0f, 255, 0, 5, kDown, -5000},
      {"sunk, raised only", -15.0f, 255, 1, 0, {}, 0},
      {"sunk, sunk only", -15.0f, 255, 2, 5, kDown, -5000},
      {"flat, any mode", 0.0f, 0, 1, 2, kUp, 0},
      {"flat, sunk only", 0.0f, 0, 2, 2, kUp, 0},
      {"an unknown mode draws both", -15.0f, 255, 7, 5, kDown, -5000},
      // Opaque black under an offset of -5: every cell 5 high.
      {"offset -5 over opaque, raised only", -5.0f, 255, 1, 5, kUp, 5000},
      {"offset -5 over opaque, sunk only", -5.0f, 255, 2, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Face> faces = OneCell(c.offset, c.alpha, c.side_mode);
    ASSERT_EQ(faces.size(), c.faces);
    if (faces.empty()) continue;
    EXPECT_EQ(faces[0].normal, c.first_normal);
    // Both start at 0, the level the boxes stand on. A sunk cell is then judged by its lowest
    // corner and any other by its highest: at offset -15, low ends at -5000.
    int64_t low = 0, high = 0;
    for (const Face& face : faces) {
      ASSERT_EQ(face.corners.size(), 4u);
      for (const Thousandths& corner : face.corners) {
        low = std::min(low, corner[2]), high = std::max(high, corner[2]);
        // The cell spans x 0..2 and y 0..4: the half counts are 0 for one cell.
        EXPECT_TRUE(corner[0] == 0 || corner[0] == 2000) << corner[0];
        EXPECT_TRUE(corner[1] == 0 || corner[1] == 4000) << corner[1];
      }
    }
    EXPECT_EQ(c.height < 0 ? low : high, c.height);
  }
}

// Every face of a raised, a sunk and a flat cell winds counter-clockwise
// seen from the side its normal points to, and lies on the side of the box
// its normal names: the cell spans x 0..2, y 0..4, z 0..h.
TEST_F(EffectTexDisplacementTest, EveryFaceWindsAboutItsOwnNormalOnItsOwnSide) {
  // The normals are listed in drawing order, since face f is compared with entry f.
  struct Case {
    const char* what;
    float offset;
    uint8_t alpha;
    std::vector<Thousandths> normals;
  };
  const Thousandths kFront{0, -1000, 0}, kBack{0, 1000, 0}, kLeft{-1000, 0, 0}, kRight{1000, 0, 0};
  const Case cases[] = {
      {"raised", 0.0f, 255, {kUp, kFront, kBack, kLeft, kRight}},
      {"sunk", -15.0f, 255, {kDown, kFront, kBack, kLeft, kRight}},
      {"flat", 0.0f, 0, {kUp, kDown}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Face> faces = OneCell(c.offset, c.alpha, EffectTexDisplacement::BOTH_SIDES);
    ASSERT_EQ(faces.size(), c.normals.size());
    for (size_t f = 0; f < faces.size(); ++f) {
      const Face& face = faces[f];
      SCOPED_TRACE(f);
      EXPECT_EQ(face.normal, c.normals[f]);
      ASSERT_EQ(face.corners.size(), 4u);
      // Both halves of the quad turn the same way about the normal.
      for (size_t k : {size_t(1), size_t(2)}) {
        // The two edges from corner 0 span the triangle 0, 1, 2 for k = 1 and 0, 2, 3 for k = 2.
        // Together they cover the quad, so a crossed corner order cannot hide in one half.
        Thousandths a{}, b{};
        for (int i = 0; i < 3; ++i) {
          a[i] = face.corners[k][i] - face.corners[0][i];
          b[i] = face.corners[k + 1][i] - face.corners[0][i];
        }
        // The cross product points to the side from which the triangle looks counter-clockwise.
        // For the raised top, edges (2000, 0, 0) and (2000, 4000, 0) give z = 8,000,000; times the
        // normal's 1000 that is 8 x 10^9, which needs the 64-bit type.
        const Thousandths cross{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        int64_t along = 0;
        for (int i = 0; i < 3; ++i) along += cross[i] * face.normal[i];
        // Strictly greater, so a triangle with no area fails as well as one wound the wrong way.
        EXPECT_GT(along, 0) << "corners 0, " << k << ", " << k + 1;
      }
      // A side lies on the box's face its normal names.
      for (int axis : {0, 1}) {
        // Skips the axes along which the normal has no part; up and down faces are skipped for
        // both.
        if (face.normal[axis] == 0) continue;
        const int64_t at = face.normal[axis] < 0 ? 0 : (axis == 0 ? 2000 : 4000);
        for (const Thousandths& corner : face.corners) EXPECT_EQ(corner[axis], at) << "axis " << axis;
      }
    }
  }
}

TEST_F(EffectTexDisplacementTest, CellsTakeTheirPixelsFromTheOwnersImage) {
  // Red counts the column, green the row: each cell's colour names its pixel.
  const auto coded = [](int row, int column) { return std::array<uint8_t, 4>{uint8_t(column), uint8_t(row), 0, 255}; };
  struct Case {
    const char* what;
    int width, height, columns, rows;
    // The pixel (row, column) expected at a few cells (row, column).
    std::vector<std::array<int, 4>> expected;
  };
  // The pixel index is the cell index times image size / cell count, cut to a whole number. For 3
  // pixels over 7 columns, cell 2 gives 0.86 and takes pixel 0, cell 3 gives 1.29 and takes 1, and
  // cell 6 gives 2.57 and takes 2.
  const Case cases[] = {
      {"a larger image takes every second pixel",
       128,
       128,
       64,
       64,
       {{0, 0, 0, 0}, {0, 1, 0, 2}, {1, 0, 2, 0}, {63, 63, 126, 126}}},
      {"a smaller image repeats its pixels", 2, 2, 4, 4, {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 2, 0, 1}, {3, 3, 1, 1}}},
      {"an uneven step truncates", 3, 1, 7, 1, {{0, 0, 0, 0}, {0, 2, 0, 0}, {0, 3, 0, 1}, {0, 6, 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<Image> image = images.AddRgba(c.width, c.height, coded);
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = c.columns, relief->rows = c.rows;
    relief->gridWidth = static_cast<float>(c.columns), relief->gridHeight = static_cast<float>(c.rows);
    CountedRef<TriMesh> mesh = Owner(relief.Get(), image.Get());
    const std::vector<Face> tops = Facing(Drawn(*relief), kUp);
    // The coded pixels are opaque, so each cell is raised and has exactly one top. The row-by-row
    // index below holds only while no cell is missing.
    ASSERT_EQ(tops.size(), size_t(c.columns) * size_t(c.rows));
    for (const auto& [row, column, pixel_row, pixel_column] : c.expected) {
      const Face& top = tops[size_t(row) * size_t(c.columns) + size_t(column)];
      // Rounded to thousandths to match the seam: pixel 126 becomes 494. One step of a channel is
      // about 3.9 thousandths, so neighbouring pixels stay distinguishable.
      EXPECT_EQ(top.color[0], std::llround(pixel_column * 1000.0 / 255.0)) << row << ", " << column;
      EXPECT_EQ(top.color[1], std::llround(pixel_row * 1000.0 / 255.0)) << row << ", " << column;
    }
  }
}

TEST_F(EffectTexDisplacementTest, ColourScaleAndKeyColourDecideWhatEachPixelDraws) {
  // Magenta, almost magenta, white, and a half-transparent green.
  const std::array<uint8_t, 4> pixels[4] = {
      {255, 0, 255, 255}, {255, 0, 254, 255}, {255, 255, 255, 255}, {0, 255, 0, 51}};
  CountedRef<Image> image = images.AddRgba(4, 1, [&](int, int column) { return pixels[column]; });
  struct Case {
    const char* what;
    uint8_t key_enabled;
    ColorRGB key;
    std::vector<Thousandths> colors;
  };
  // A dropped pixel shortens the list, and the others keep their order. Blue 254 becomes 996 and
  // escapes the magenta key by one step. The green pixel keeps its full colour despite alpha 51,
  // which affects its height.
  const Case cases[] = {
      {"no key", 0, {1, 0, 1}, {{1000, 0, 1000}, {1000, 0, 996}, {1000, 1000, 1000}, {0, 1000, 0}}},
      {"the default key drops only pure magenta", 1, {1, 0, 1}, {{1000, 0, 996}, {1000, 1000, 1000}, {0, 1000, 0}}},
      {"a white key", 1, {1, 1, 1}, {{1000, 0, 1000}, {1000, 0, 996}, {0, 1000, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = 4, relief->rows = 1;
    relief->keyEnabled = c.key_enabled;
    relief->keyColor = c.key;
    CountedRef<TriMesh> mesh = Owner(relief.Get(), image.Get());
    std::vector<Thousandths> colors;
    // All four alphas give a height above zero, so each drawn cell adds one colour here.
    for (const Face& face : Facing(Drawn(*relief), kUp)) colors.push_back(face.color);
    EXPECT_EQ(colors, c.colors);
  }
  // The scale multiplies each channel; the alpha 51 makes the last cell 2 high.
  CountedRef<EffectTexDisplacement> scaled(new EffectTexDisplacement);
  scaled->columns = 4, scaled->rows = 1;
  scaled->colorScale = ColorRGB(0.5f, 0.25f, 2.0f);
  CountedRef<TriMesh> mesh = Owner(scaled.Get(), image.Get());
  const std::vector<Face> tops = Facing(Drawn(*scaled), kUp);
  ASSERT_EQ(tops.size(), 4u);
  // The white pixel shows the scale directly. Blue reaches the seam as 2000, so the relief does
  // not clamp it to 1.
  EXPECT_EQ(tops[2].color, (Thousandths{500, 250, 2000}));
  EXPECT_EQ(tops[3].corners[0][2], 2000);
}

TEST_F(EffectTexDisplacementTest, CellsSitAroundTheOriginByTheHalfCounts) {
  struct Case {
    int32_t columns;
    int64_t low, high;  // in cell widths
  };
  // The grid starts at minus columns / 2 in whole-number division, so an odd count reaches one
  // cell further on the high side: 5 columns run from -2 to 3, and a single one from 0 to 1.
  for (const Case& c : {Case{4, -2, 2}, Case{5, -2, 3}, Case{1, 0, 1}, Case{2, -1, 1}}) {
    SCOPED_TRACE(c.columns);
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = c.columns, relief->rows = 1;
    // Three units a column keep the cell width at 3 for each count, hence the factor 3000 below.
    relief->gridWidth = 3.0f * static_cast<float>(c.columns);
    CountedRef<TriMesh> mesh = Owner(relief.Get());
    // If nothing were drawn, these extremes would stay as they are and both checks would fail.
    int64_t low = INT64_MAX, high = INT64_MIN;
    for (const Face& face : Drawn(*relief))
      for (const Thousandths& corner : face.corners) low = std::min(low, corner[0]), high = std::max(high, corner[0]);
    EXPECT_EQ(low, c.low * 3000);
    EXPECT_EQ(high, c.high * 3000);
  }
}

TEST_F(EffectTexDisplacementTest, ImagesItCannotReadGiveTheGreyPixel) {
  struct Case {
    const char* what;
    int width, height, bits;
    std::vector<uint8_t> bytes;
  };
  // The width, height and bit count are claims that the bytes need not back up. In the last row
  // 65536 x 65536 is 2^32, which becomes 0 in 32-bit arithmetic, so a size check done in that
  // width would miss it.
  const Case cases[] = {
      {"three bytes a pixel", 1, 1, 24, {255, 0, 0}},
      {"no data", 2, 2, 32, {}},
      {"no width", 0, 1, 32, {255, 0, 0, 255}},
      // Four bytes of data behind a claimed 2^32 pixels: nothing is read.
      {"a size past any pixel block", 65536, 65536, 32, {255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<Image> image = images.Add(c.width, c.height, c.bits, c.bytes);
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = relief->rows = 2;
    CountedRef<TriMesh> mesh = Owner(relief.Get(), image.Get());
    const std::vector<Face> tops = Facing(Drawn(*relief), kUp);
    ASSERT_EQ(tops.size(), 4u);
    for (const Face& top : tops) EXPECT_EQ(top.color, (Thousandths{502, 502, 502}));
  }
  // A texture on another unit, or no texture state at all, is no image.
  CountedRef<Image> image = images.AddRgba(1, 1, [](int, int) { return std::array<uint8_t, 4>{255, 0, 0, 255}; });
  CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
  relief->columns = relief->rows = 1;
  CountedRef<TriMesh> mesh = Owner(relief.Get());
  CountedRef<Texture> texture(new Texture);
  texture->SetImage(image.Get());
  CountedRef<TextureState> state(new TextureState);
  // The image itself is readable and red, so grey below shows that unit 1 is not consulted.
  state->SetTexture(1, texture.Get());
  mesh->AttachState(state.Get());
  const std::vector<Face> tops = Facing(Drawn(*relief), kUp);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(tops[0].color, (Thousandths{502, 502, 502}));
}

TEST_F(EffectTexDisplacementTest, BadCountsAndOwnersDrawNothing) {
  struct Case {
    const char* what;
    int32_t columns, rows;
    bool mesh_owner, result;
  };
  // Counts below one return false; too many cells or an owner of the wrong class return true,
  // though nothing is drawn either way. 129 x 128 is 16512, just over the limit of 16384, and
  // 65536 x 65536 would wrap to 0 in 32 bits.
  const Case cases[] = {
      {"no columns", 0, 4, true, false},
      {"negative rows", 4, -1, true, false},
      {"more than 2^14 cells", 129, 128, true, true},
      {"a product past 32 bits", 65536, 65536, true, true},
      {"an owner that is no mesh", 4, 4, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
    relief->columns = c.columns, relief->rows = c.rows;
    // Both references live outside the branches, so whichever owner is made still exists at the
    // draw.
    CountedRef<TriMesh> mesh;
    CountedRef<Node> node;
    if (c.mesh_owner) {
      mesh = Owner(relief.Get());
    } else {
      node = new Node;
      ASSERT_TRUE(node->AddEffect(relief.Get()));
    }
    // Starts as the opposite of the expected value, so the check passes only if the draw's result
    // was really written.
    bool drew = !c.result;
    Drawn(*relief, &drew);
    EXPECT_EQ(drew, c.result);
    // Not even the attribute push is recorded: the relief turns these cases down before it touches
    // any drawing state.
    EXPECT_TRUE(seam.calls.empty());
  }
}

TEST_F(EffectTexDisplacementTest, TenParametersAndSixtyOneStoredBytes) {
  CountedRef<EffectTexDisplacement> relief(new EffectTexDisplacement);
  EffectTexDisplacement& e = *relief;
  const struct {
    int32_t id;
    void* address;
    ParamKind kind;
  } rows[] = {
      {10240, &e.gridWidth, ParamKind::Float},     {10241, &e.gridHeight, ParamKind::Float},
      {10242, &e.columns, ParamKind::Int32},       {10243, &e.rows, ParamKind::Int32},
      {10244, &e.heightOffset, ParamKind::Float},  {10245, &e.heightScale, ParamKind::Float},
      {10246, &e.colorScale.r, ParamKind::Float3}, {10247, &e.keyEnabled, ParamKind::Byte},
      {10248, &e.keyColor.r, ParamKind::Float3},   {10249, &e.sideMode, ParamKind::Int32},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    // Comparing addresses shows that a parameter id leads to the live field itself, so a
    // controller writing through the pointer changes the effect.
    EXPECT_EQ(e.FindParameter(row.id, row.kind), row.address);
  }
  EXPECT_EQ(e.FindParameter(10250, ParamKind::Int32), nullptr);
  EXPECT_EQ(e.GetEffectType(), EffectState::TEX_DISPLACEMENT);
  EXPECT_TRUE(e.IsSupported());

  e.SetName("relief");
  e.gridHeight = 12.0f;
  e.rows = 3;
  e.heightScale = -2.5f;
  e.colorScale = ColorRGB(0.1f, 0.2f, 0.3f);
  e.keyEnabled = 1;
  e.keyColor = ColorRGB(0.0f, 1.0f, 0.5f);
  e.sideMode = 2;
  CountedRef<TriMesh> mesh = Owner(relief.Get());
  // The 61 bytes are 8 for the owner and next links, 24 for six four-byte numbers, 12 for each of
  // the two colours, 1 for the key switch and 4 for the side mode.
  EXPECT_EQ(e.StreamBytes(), e.Object::StreamBytes() + 61);
  // The 7 fits the name set above: six letters and a terminator.
  EXPECT_EQ(e.MemoryBytes(), static_cast<int32_t>(sizeof(EffectTexDisplacement)) + 7);
  ExpectStreamRoundTrip({mesh.Get()});
  ExpectRegistryRoundTrips();
  ObjectStream in;
  TriMesh* loaded_mesh = ReloadFirst<TriMesh>(in, mesh.Get());
  ASSERT_NE(loaded_mesh, nullptr);
  auto* loaded = ObjectCast<EffectTexDisplacement>(loaded_mesh->GetEffects());
  ASSERT_NE(loaded, nullptr);
  // The link has to lead to the newly loaded mesh, not to the one that was saved.
  EXPECT_EQ(loaded->GetOwner(), loaded_mesh);
  EXPECT_EQ(loaded->gridHeight, 12.0f);
  EXPECT_EQ(loaded->rows, 3);
  EXPECT_EQ(loaded->heightScale, -2.5f);
  EXPECT_EQ(loaded->colorScale.b, 0.3f);
  EXPECT_EQ(loaded->keyEnabled, 1);
  EXPECT_EQ(loaded->keyColor.g, 1.0f);
  EXPECT_EQ(loaded->sideMode, 2);
  // The side mode closes the record.
  CountedRef<EffectTexDisplacement> alone(new EffectTexDisplacement);
  alone->sideMode = 2;
  // The effect is saved with no owner and nothing attached, so the last four bytes of the stream
  // belong to its own record.
  const Bytes bytes = SaveBytes({alone.Get()});
  int32_t last = 0;
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, 2);
  ExpectEveryCutFailsOrEndsAtARecord({mesh.Get()});

  const auto [lines, child] = Dump(relief.Get());
  EXPECT_EQ(lines, (std::vector<std::string>{"OvkEffectTexDisplacement <relief>"}));
  EXPECT_EQ(child, "OvkEffectState");
}

}  // namespace
