// The Simple Image effect without a device: parameters, placement, hit test,
// "Selection" rebuild, texture coordinates and chunks.
#include <cmath>
#include <cstring>

#include "engine/devices/device_context.h"
#include "image_test_support.h"

using namespace image_test;

namespace {

// Absolute tolerance, used for pixel positions and texture coordinates alike. On a 300 pixel wide
// image, 0.001 in texture space is 0.3 of a pixel.
constexpr float kEps = 1e-3f;

// Failures are reported at these lines and not at the caller's, so the label is what tells the
// cases apart.
void expect_near(const Vector2C& got, const Vector2C& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, kEps) << what;
  EXPECT_NEAR(got.y, want.y, kEps) << what;
}

TEST(SimpleImageDesc, DescribesTheEffectAndItsParameters) {
  PluginClass::ClassDescC* desc = simple_image_desc();
  EXPECT_EQ(desc->class_type(), 1);
  EXPECT_TRUE(desc->class_id() == ClassIdC(0x66600000, 0x10));
  EXPECT_TRUE(desc->super_class_id() == SuperClassIdC(0x1000000));
  EXPECT_STREQ(desc->name(), "ZRK Simple Image");
  EXPECT_STREQ(desc->description(), "ZRK Simple Image Effect");
  EXPECT_EQ(desc->extension_count(), 0);
  EXPECT_EQ(desc->extension(0), nullptr);
  EXPECT_EQ(desc->required_device_count(), 1);
  EXPECT_TRUE(*desc->required_device(0) == ClassIdC(0, 10000));
  // Asking one past the last required device still yields a pointer that can be dereferenced, to
  // an all-zero class ID, whereas a gizmo past the end is null.
  EXPECT_TRUE(*desc->required_device(1) == ClassIdC(0, 0));

  auto effect = new_simple_image();
  EXPECT_STREQ(effect->get_class_name(), "ZRK Simple Image");
  EXPECT_TRUE(effect->get_class_id() == desc->class_id());
  ASSERT_EQ(effect->get_gizmo_count(), 2);
  EXPECT_STREQ(effect->get_gizmo(0)->get_name(), "Transform");
  EXPECT_EQ(effect->get_gizmo(0)->get_id(), 0);
  EXPECT_STREQ(effect->get_gizmo(1)->get_name(), "Attributes");
  EXPECT_EQ(effect->get_gizmo(1)->get_id(), 1);
  EXPECT_EQ(effect->get_gizmo(2), nullptr);

  struct Row {
    int gizmo, index;
    const char* name;
    int type, style;
  } rows[] = {
      {0, 0, "Position", 3, 0x81},   {0, 1, "Pivot", 3, 0x301},       {0, 2, "Rotation", 2, 0x41},
      {0, 3, "Scale", 3, 0x21},      {1, 0, "Fill Color", 5, 0x10},   {1, 1, "Image Source", 7, 8},
      {1, 2, "Image Maps", 7, 8},    {1, 3, "Selection", 1, 2},
  };
  // A parameter's ID must equal its index within its gizmo, so the numbering starts again at 0 in
  // the second gizmo.
  for (const Row& r : rows) {
    GizmoC* gizmo = effect->get_gizmo(r.gizmo);
    ASSERT_EQ(gizmo->get_param_count(), 4);
    ParamC* p = gizmo->get_param(r.index);
    EXPECT_STREQ(p->get_name(), r.name);
    EXPECT_EQ(p->get_id(), r.index) << r.name;
    EXPECT_EQ(p->get_type(), r.type) << r.name;
    EXPECT_EQ(p->get_style(), r.style) << r.name;
    EXPECT_TRUE(p->get_flags() & kParamAnimatable) << r.name;
  }
  auto* source = param<ParamFileC>(attributes_of(effect.get()), IMAGE_SOURCE);
  EXPECT_TRUE(source->get_super_class_filter() == SuperClassIdC(0x2000001));
  auto* maps = param<ParamFileC>(attributes_of(effect.get()), IMAGE_MAPS);
  EXPECT_TRUE(maps->get_super_class_filter() == SuperClassIdC(0x2020305));
  EXPECT_TRUE(maps->get_class_filter() == ClassIdC(0, 0));
  auto* selection = param<ParamIntC>(attributes_of(effect.get()), IMAGE_SELECTION);
  // Starts at 0 so that the -1 can only have come from the parameter.
  int value = 0;
  selection->get_value(0, &value);
  EXPECT_EQ(value, -1);
  ASSERT_EQ(selection->get_label_count(), 1);
  EXPECT_STREQ(selection->get_label_name(0), "whole image");
  Vector2C scale;
  param<ParamVector2C>(transform_of(effect.get()), IMAGE_SCALE)->get_value(0, &scale);
  expect_near(scale, Vector2C(1, 1), "scale");
  // Starts at zero in all four channels, so the sum of 4 shows the parameter delivered its
  // default, opaque white.
  ColorC fill(0, 0, 0, 0);
  param<ParamColorC>(attributes_of(effect.get()), IMAGE_FILL_COLOR)->get_value(0, &fill);
  EXPECT_EQ(fill.r + fill.g + fill.b + fill.a, 4.0f);
  // Nothing has been rendered yet, so the effect's own colour does not show the parameter's white:
  // red is still 0, with alpha 1.
  EXPECT_EQ(effect->fill_colour().a, 1.0f);
  EXPECT_EQ(effect->fill_colour().r, 0.0f);

  // Tool numbers do not follow the parameter order: Pivot is parameter 1 but tool 4. Tool 0 and
  // numbers past the last tool give null.
  const char* tools[] = {nullptr, "Position", "Rotation", "Scale", "Pivot", nullptr};
  for (int tool = 0; tool <= 5; ++tool) {
    ParamC* p = effect->get_tool_param(tool);
    if (!tools[tool]) EXPECT_EQ(p, nullptr) << tool;
    else EXPECT_STREQ(p->get_name(), tools[tool]);
  }
}

struct PlacementCase {
  const char* what;
  float image_w, image_h;  // 0: no image
  Vector2C position, pivot;
  float rotation;
  Vector2C scale;
  // In the order of the unplaced quad: (-x, -y), (x, -y), (x, y), (-x, y). A mirrored scale keeps
  // this order, so corner 0 need not be the smallest one.
  Vector2C corners[4];
};

// Works through the order pivot, turn, scale, position. In the pivot case, corner (-25, -25) moves
// to (-15, -25), turns by 90 degrees to (25, -15) and ends at (125, 85). In the shear case, the
// turn takes (25, -25) to (r, 0) and the later scale stretches that to (2r, 0).
TEST(SimpleImageGeometry, CornersAndBoxFollowThePlacement) {
  // Half the diagonal of the 50 x 50 square, about 35.36: how far its corners lie from the centre,
  // and so where a 45 degree turn puts them on the axes.
  const float r = 25.0f * std::sqrt(2.0f);
  const PlacementCase cases[] = {
      {"no image: 50 x 50 around the position", 0, 0, {320, 240}, {0, 0}, 0, {1, 1},
       {{295, 215}, {345, 215}, {345, 265}, {295, 265}}},
      {"300 x 200 image at its own size", 300, 200, {320, 240}, {0, 0}, 0, {1, 1},
       {{170, 140}, {470, 140}, {470, 340}, {170, 340}}},
      {"pivot added before the turn", 0, 0, {100, 100}, {10, 0}, 90, {1, 1},
       {{125, 85}, {125, 135}, {75, 135}, {75, 85}}},
      {"scale after the turn shears", 0, 0, {0, 0}, {0, 0}, 45, {2, 1},
       {{0, -r}, {2 * r, 0}, {0, r}, {-2 * r, 0}}},
      {"mirrored scale", 0, 0, {0, 0}, {0, 0}, 0, {-1, 2},
       {{25, -50}, {-25, -50}, {-25, 50}, {25, 50}}},
  };
  for (const PlacementCase& c : cases) {
    // Declared before the effect so that it is destroyed after it; the effect may still refer to a
    // file until then.
    Files files;
    auto effect = new_simple_image();
    if (c.image_w > 0) set_file(effect.get(), IMAGE_SOURCE, files.add(new FakeImageC(c.image_w, c.image_h)));
    set_vector2(effect.get(), IMAGE_POSITION, c.position);
    set_vector2(effect.get(), IMAGE_PIVOT, c.pivot);
    set_rotation(effect.get(), c.rotation);
    set_vector2(effect.get(), IMAGE_SCALE, c.scale);
    // Without a device the render draws nothing but still reads the parameters and updates
    // corners, box and matrix, which is what makes these tests possible without a window.
    EXPECT_EQ(effect->render(0, nullptr, nullptr), 0);
    // The bounds start far outside the coordinates in the table, so the first corner replaces
    // them. They are taken over all four corners because a turn or mirror changes which corner is
    // the extreme one.
    float min_x = 1e9f, min_y = 1e9f, max_x = -1e9f, max_y = -1e9f;
    for (int k = 0; k < 4; ++k) {
      expect_near(effect->corner_points()[k], c.corners[k], c.what);
      min_x = std::min(min_x, c.corners[k].x);
      min_y = std::min(min_y, c.corners[k].y);
      max_x = std::max(max_x, c.corners[k].x);
      max_y = std::max(max_y, c.corners[k].y);
    }
    RectC box = effect->get_bbox();
    expect_near(box.min, Vector2C(min_x, min_y), c.what);
    expect_near(box.max, Vector2C(max_x, max_y), c.what);
    // The matrix is the one the corners went through.
    Vector2C origin(0, 0);
    origin *= *effect->get_corners();
    // The unplaced quad is centred on the origin, and an affine map keeps midpoints, so the origin
    // must land halfway between opposite corners. With the pivot case that is (100, 110), not the
    // position (100, 100).
    Vector2C centre = (c.corners[0] + c.corners[2]) * 0.5f;
    expect_near(origin, centre, c.what);
  }
}

// The placement is the product of the four Matrix2C factors to the bit,
// signed zeros and infinities included (a stored key may hold them); a NaN
// stays a NaN, though its sign and payload are the compiler's choice of
// operand order in either.
TEST(SimpleImageGeometry, PlacementIsTheMatrixProductBitForBit) {
  const float inf = INFINITY, nan = NAN;
  struct CaseS {
    Vector2C position, pivot;
    float degrees;
    Vector2C scale;
  };
  // The rows pick values where a shortcut in the arithmetic would show: negative zeros, a zero
  // scale, infinities, an infinite angle whose sine is NaN, and 1e30 next to 1e-30, where the
  // order of additions decides what is lost.
  const CaseS cases[] = {
      {{320, 240}, {0, 0}, 0, {1, 1}},          {{-0.0f, 0.0f}, {-0.0f, -0.0f}, -0.0f, {-0.0f, 1}},
      {{1e-3f, 7}, {10, -3}, 90, {2, 0.5f}},    {{3, 4}, {1, 2}, 33.3f, {-1, 2}},
      {{0, 0}, {0, 0}, 180, {0, 0}},            {{1, 1}, {1, 1}, 45, {inf, 1}},
      {{inf, -inf}, {0, 0}, 10, {1, 1}},        {{0, 0}, {nan, 0}, 0, {1, 1}},
      {{0, 0}, {0, 0}, inf, {1, 1}},            {{1e30f, -1e30f}, {1e30f, 1e-30f}, 1e6f, {1e-30f, 1e30f}},
  };
  for (const CaseS& c : cases) {
    Matrix2C to_pivot, rotation, scaling, to_position;
    to_pivot.set_translation(c.pivot);
    // Degrees to radians in single precision. A factor rounded differently could change the last
    // bits of the sine and cosine and fail the comparison.
    rotation.set_rotation(c.degrees * 0.017453292f);
    scaling.set_scale(c.scale);
    to_position.set_translation(c.position);
    // Points are row vectors multiplied from the left, so the leftmost factor acts first. Swapping
    // rotation and scaling would remove the shear that the corner test expects.
    const Matrix2C want = to_pivot * rotation * scaling * to_position;
    const Matrix2C got = image_placement(c.position, c.pivot, c.degrees, c.scale);
    for (int i = 0; i < 3; ++i) {
      const float w[2] = {want.rows[i].x, want.rows[i].y}, g[2] = {got.rows[i].x, got.rows[i].y};
      for (int k = 0; k < 2; ++k) {
        // Comparing bytes tells -0 from +0, which == would treat as equal. NaN needs its own
        // branch because its bits may differ; a NaN where a number is wanted still fails.
        const bool same = std::isnan(w[k]) ? std::isnan(g[k]) : std::memcmp(&w[k], &g[k], sizeof(float)) == 0;
        EXPECT_TRUE(same) << "row " << i << "." << k << " at " << c.degrees << " degrees: " << g[k] << " against "
                          << w[k];
      }
    }
  }
}

// The quad an effect draws is its base corners carried one by one through
// the placement and the box around them, to the bit (NaNs as above).
TEST(SimpleImageGeometry, PlacedQuadIsTheCornersThroughTheMatrixBitForBit) {
  const float inf = INFINITY, nan = NAN;
  struct CaseS {
    Vector2C half_size;
    // The matrix row by row as x, y pairs; the last pair is the translation, such as 320, 240 in
    // the first case.
    float rows[6];
  };
  const CaseS cases[] = {
      {{25, 25}, {1, 0, 0, 1, 320, 240}},
      {{150, 100}, {0.7071068f, 0.7071068f, -1.4142135f, 1.4142135f, -3, 4}},
      {{-0.0f, 0.0f}, {-0.0f, 0.0f, 0.0f, -0.0f, -0.0f, 0.0f}},
      {{1e30f, 1e-30f}, {1e10f, -1e-10f, 3, -7, 1e30f, -1e30f}},
      {{1, 1}, {1e8f, 1, -1e8f, 1e8f, 1, -1e8f}},
      {{2, 3}, {inf, 1, -inf, 0, 5, 6}},
      {{2, 3}, {1, nan, 0, 1, 0, 0}},
      {{nan, 1}, {1, 0, 0, 1, 0, 0}},
  };
  auto same = [](float want, float got) {
    return std::isnan(want) ? std::isnan(got) : std::memcmp(&want, &got, sizeof(float)) == 0;
  };
  for (const CaseS& c : cases) {
    Matrix2C m;
    for (int i = 0; i < 3; ++i) m.rows[i] = Vector2C(c.rows[2 * i], c.rows[2 * i + 1]);
    Vector2C want[4];
    image_base_corners(c.half_size, want);
    // Taken by reference so that the expected corners themselves are moved; the box below must be
    // built from the placed corners, not the base ones.
    for (Vector2C& corner : want) corner *= m;
    // With a NaN corner, the result of a minimum or maximum depends on the order of the
    // comparisons. The expected box therefore comes from bounds_of and not from written numbers.
    const RectC want_box = bounds_of(want, 4);
    Vector2C got[4];
    RectC got_box;
    place_image_quad(m, c.half_size, got, &got_box);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(same(want[k].x, got[k].x) && same(want[k].y, got[k].y))
          << "corner " << k << " of half size " << c.half_size.x << " x " << c.half_size.y << ": " << got[k].x
          << ", " << got[k].y << " against " << want[k].x << ", " << want[k].y;
    const float w[4] = {want_box.min.x, want_box.min.y, want_box.max.x, want_box.max.y};
    const float g[4] = {got_box.min.x, got_box.min.y, got_box.max.x, got_box.max.y};
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(same(w[k], g[k])) << "box field " << k << " of half size " << c.half_size.x << " x "
                                    << c.half_size.y << ": " << g[k] << " against " << w[k];
  }
}

// A two-vector parameter of a class of its own that answers get_value itself.
class AnsweringVector2C : public ParamVector2C {
 public:
  using ParamVector2C::ParamVector2C;
  // The time goes into x so that the test can see both that the override ran and which time it was
  // given: a read at 5 must yield (5, 8), not the stored (1, 2).
  void get_value(int time, Vector2C* out) override { *out = Vector2C(float(time), 8); }
};

// A parameter is read by the kind it says it is: one of exactly the kind's
// class by its own evaluation, one of a class of its own through its
// override, and a missing one or one of another kind leaves the value.
TEST(SimpleImageParams, ReadsGoToTheParameterOfTheKindAsItAnswers) {
  const Vector2C stored(1, 2), none(0, 0);
  Released<ParamC> plain(new_param_vector2(nullptr, "Plain", &stored, 0, 0, true, &none, &none, 1.0f));
  Released<ParamC> own(new AnsweringVector2C(nullptr, "Own", stored, 0, 0, true, none, none, 1.0f));
  Released<ParamC> other(new_param_float(nullptr, "Other", 3.0f, 0, 0, true, 0, 0, 1.0f));
  const struct {
    const char* what;
    ParamC* param;
    Vector2C want;
  } cases[] = {
      {"the kind's own class", plain.get(), stored},
      {"a class of its own", own.get(), Vector2C(5, 8)},
      {"another kind", other.get(), Vector2C(-1, -1)},
      {"no parameter", nullptr, Vector2C(-1, -1)},
  };
  for (const auto& c : cases) {
    // No parameter here holds (-1, -1), so finding it afterwards shows that the read left the
    // value alone.
    Vector2C value(-1, -1);
    // The 3 is the type number that Position, Pivot and Scale report in the descriptor test. The
    // parameter's type has to match it before its value is read as a vector.
    read_param<ParamVector2C, 3>(c.param, 5, &value);
    EXPECT_EQ(value.x, c.want.x) << c.what;
    EXPECT_EQ(value.y, c.want.y) << c.what;
  }
}

TEST(SimpleImageGeometry, RenderPreparesTheImageAtItsLocalTime) {
  Files files;
  auto* image = new FakeImageC(64, 32);
  auto effect = new_simple_image();
  set_file(effect.get(), IMAGE_SOURCE, files.add(image));
  auto* source = param<ParamFileC>(attributes_of(effect.get()), IMAGE_SOURCE);
  // The image is prepared at the file parameter's local time, not the render time: 5 with an
  // offset of 10 gives 15. Preparation happens once per render, and even when there is no device.
  source->set_time_offset(0, 10);
  effect->render(5, nullptr, nullptr);
  ASSERT_EQ(image->prepared.size(), 1u);
  EXPECT_EQ(image->prepared[0], 15);
  EXPECT_TRUE(image->bound_flags.empty());  // no device: nothing drawn
}

// Edges are half open: the smaller x and y sides count as inside, the larger ones as outside. Two
// quads that share an edge therefore never both claim a point on it.
TEST(SimpleImageHitTest, EvenOddOverTheLastCorners) {
  auto effect = new_simple_image();
  // There are no placed corners yet, so even the origin, which a default quad would cover, is a
  // miss.
  EXPECT_FALSE(effect->hit_test(Vector2C(0, 0)));  // before the first render
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
  effect->render(0, nullptr, nullptr);
  const struct {
    Vector2C point;
    bool inside;
  } rows[] = {
      {{320, 240}, true},    {{294.9f, 240}, false}, {{345.1f, 240}, false}, {{320, 214.9f}, false},
      {{320, 215}, true},    // lower edge inside
      {{320, 265}, false},   // upper edge outside
      {{295, 240}, true},    {{345, 240}, false},    {{296, 264.9f}, true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(effect->hit_test(r.point), r.inside) << r.point.x << "," << r.point.y;

  // A rotated quad: the corners of the diamond's box are outside.
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(0, 0));
  set_rotation(effect.get(), 45);
  // Hit tests use the corners of the last render, so new parameters count only after rendering
  // again.
  effect->render(0, nullptr, nullptr);
  EXPECT_TRUE(effect->hit_test(Vector2C(0, 0)));
  EXPECT_TRUE(effect->hit_test(Vector2C(30, 0)));
  EXPECT_FALSE(effect->hit_test(Vector2C(30, 30)));
  // The turned square reaches 35.36 along each axis, so (-34, -34) is inside its bounding box but
  // outside the quad. A test against the box alone would pass it.
  EXPECT_FALSE(effect->hit_test(Vector2C(-34, -34)));
}

// Each region is a name and four corners as x, y pairs in image pixels. On a 300 x 200 image,
// "eye" is a 20 x 20 patch and "mouth" covers the left half at full height.
std::vector<RegionS> two_regions() {
  return {{"eye", {10, 20, 30, 20, 30, 0, 10, 0}}, {"mouth", {0, 200, 150, 200, 150, 0, 0, 0}}};
}

// Choosing another map makes old selection numbers meaningless, so the rebuild drops keys and
// animation flags and goes back to -1, the whole image. The labels then run from -1 to the region
// count less one.
TEST(SimpleImageSelection, ImageMapsChangeRebuildsTheLabels) {
  Files files;
  auto effect = new_simple_image();
  ParamGizmoC* attributes = attributes_of(effect.get());
  auto* selection = param<ParamIntC>(attributes, IMAGE_SELECTION);
  // Animated with keys, as a host could leave it.
  selection->add_flags(0x101);
  const int two = 2;
  selection->set_value(50, &two);
  // Makes sure a key exists first; otherwise the later check for zero keys would prove nothing.
  ASSERT_GT(selection->get_controller()->get_key_count(), 0);

  FileHandleC* map = files.add(new FakeImageMapC(two_regions()));
  set_file(effect.get(), IMAGE_MAPS, map);
  EXPECT_EQ(selection->get_flags() & 0x101, 0u);
  EXPECT_EQ(selection->get_controller()->get_key_count(), 0);
  int value = 0;
  // Read at time 50, where the key with value 2 was, so a key that survived the rebuild would show
  // here.
  selection->get_value(50, &value);
  EXPECT_EQ(value, -1);
  ASSERT_EQ(selection->get_label_count(), 3);
  const char* names[] = {"whole image", "eye", "mouth"};
  for (int i = 0; i < 3; ++i) {
    // Labels are shifted by one against the regions: label 0 has value -1, and label 1 has value
    // 0, the first region.
    EXPECT_EQ(selection->get_label_value(i), i - 1);
    EXPECT_STREQ(selection->get_label_name(i), names[i]);
  }
  EXPECT_EQ(selection->get_min(), -1);
  EXPECT_EQ(selection->get_max(), 1);

  // A map of another family is no map: back to the one label.
  FileHandleC* image = files.add(new FakeImageC(10, 10));
  param<ParamFileC>(attributes, IMAGE_MAPS)->set_file(0, image);
  ASSERT_EQ(selection->get_label_count(), 1);
  EXPECT_STREQ(selection->get_label_name(0), "whole image");
}

TEST(SimpleImageSelection, OnlyImageMapsAnswersTrueAndEveryChangeReachesTheEffect) {
  auto effect = new_simple_image();
  GizmoC* attributes = effect->get_gizmo(1);
  // The loop runs to 4, one past the last parameter, so an unknown ID must also answer 0.
  for (int id = 0; id < 5; ++id) EXPECT_EQ(attributes->notify_changed(id, 0), id == IMAGE_MAPS ? 1 : 0) << id;
  // The gizmo's copy keeps its class, so a duplicate rebuilds too.
  Released<EditableC> copy(attributes->duplicate());
  // A copy of the plain base class would hold the same parameters but lose the handling of a
  // changed map.
  ASSERT_NE(dynamic_cast<SimpleImageAttributesGizmoC*>(copy.get()), nullptr);
}

// Pixels are divided by the image size and v is flipped: the "eye" point (10, 20) on 300 x 200
// becomes (10 / 300, 1 - 20 / 200) = (0.033, 0.9). Points keep their order, so region point k goes
// to quad corner k.
TEST(SimpleImageTexture, RegionCornersBecomeTextureCoordinates) {
  Files files;
  auto effect = new_simple_image();
  ParamGizmoC* attributes = attributes_of(effect.get());
  FakeImageC* image = new FakeImageC(300, 200);
  files.add(image);
  set_file(effect.get(), IMAGE_MAPS, files.add(new FakeImageMapC(two_regions())));
  const struct {
    int selection;
    bool with_image;
    Vector2C coords[4];
  } rows[] = {
      {-1, true, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {1, false, {{0, 1}, {1, 1}, {1, 0}, {0, 0}}},
      {1, true, {{0, 0}, {0.5f, 0}, {0.5f, 1}, {0, 1}}},
      {0, true, {{10.0f / 300, 0.9f}, {0.1f, 0.9f}, {0.1f, 1}, {10.0f / 300, 1}}},
  };
  for (const auto& r : rows) {
    Vector2C coords[4];
    // The image is passed in directly and not read from the effect. Without one there is no size
    // to divide by, so selection 1 falls back to the whole image.
    image_texture_coords(attributes, 0, r.selection, r.with_image ? image : nullptr, coords);
    for (int k = 0; k < 4; ++k) expect_near(coords[k], r.coords[k], "coords");
  }
  // Without a map the whole image, whatever the selection.
  set_file(effect.get(), IMAGE_MAPS, nullptr);
  Vector2C coords[4];
  image_texture_coords(attributes, 0, 1, image, coords);
  expect_near(coords[0], Vector2C(0, 1), "no map");
}

TEST(SimpleImageFiles, DefaultFileGoesToImageSourceThroughTheFilter) {
  Files files;
  auto effect = new_simple_image();
  auto* source = param<ParamFileC>(attributes_of(effect.get()), IMAGE_SOURCE);
  FileHandleC* image = files.add(new FakeImageC(8, 8));
  effect->set_default_file(0, image);
  EXPECT_EQ(source->get_file(0), image);
  // A refused file does not leave the previous image in place; the parameter ends up empty.
  effect->set_default_file(0, files.list->add_folder("folder", 0));
  EXPECT_EQ(source->get_file(0), nullptr);
  // The map has no regions at all, so it is the family of the importable that gets it refused
  // here.
  effect->set_default_file(0, files.add(new FakeImageMapC(std::vector<RegionS>{})));
  EXPECT_EQ(source->get_file(0), nullptr);
}

// A folder, or an importable of another family, patched into "Image Source"
// by a composition: the effect draws its plain quad.
TEST(SimpleImageFiles, PatchedFolderOrOtherFamilyIsNoImage) {
  Files files;
  auto stored = new_simple_image();
  FileHandleC* image = files.add(new FakeImageC(300, 200));
  // The saved effect refers to its file by this index, and loading reports the reference as a
  // patch to be filled in.
  image->set_save_index(0);
  set_file(stored.get(), IMAGE_SOURCE, image);
  const Bytes bytes = saved(stored.get());

  FileHandleC* folder = files.list->add_folder("folder", 0);
  FileHandleC* map = files.add(new FakeImageMapC(two_regions()));
  for (FileHandleC* wrong : {folder, map}) {
    auto effect = new_simple_image();
    WrappedReader reader(bytes);
    ASSERT_EQ(load_saved(effect.get(), reader), 0);
    // Only "Image Source" was set, so there must be exactly one slot, and slot 0 must be the one
    // to fill.
    ASSERT_EQ(reader.loader.get_patch_count(), 1);
    *reader.loader.get_patch_address(0) = wrong;
    // Writing to the patch address is a plain pointer store, so the parameter's filter never sees
    // the wrong file. Rendering has to check the family itself and fall back to the 50 x 50 quad;
    // treated as the saved image, the box would be 300 x 200.
    effect->render(0, nullptr, nullptr);
    expect_near(effect->get_bbox().min, Vector2C(-25, -25), "plain quad");
    expect_near(effect->get_bbox().max, Vector2C(25, 25), "plain quad");
  }
}

TEST(SimpleImageChunks, RoundTripIsByteForByte) {
  Files files;
  auto effect = new_simple_image();
  effect->set_name("logo");
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(12.5f, -3));
  set_rotation(effect.get(), 33);
  set_fill(effect.get(), ColorC(0.25f, 0.5f, 0.75f, 1));
  FileHandleC* map = files.add(new FakeImageMapC(two_regions()));
  map->set_save_index(0);
  set_file(effect.get(), IMAGE_MAPS, map);
  // Must come after the map is set, because a change of map resets the selection to -1.
  set_selection(effect.get(), 1);
  // Starts at a value other than success, so the 0 must have been written by the save.
  int code = -1;
  const Bytes first = saved(effect.get(), &code);
  EXPECT_EQ(code, 0);

  auto loaded = new_simple_image();
  WrappedReader reader(first);
  ASSERT_EQ(load_saved(loaded.get(), reader), 0);
  ASSERT_EQ(reader.loader.get_patch_count(), 1);
  EXPECT_EQ(reader.loader.get_patch_index(0), 0);
  *reader.loader.get_patch_address(0) = map;
  EXPECT_STREQ(loaded->get_name(), "logo");
  // Comparing the bytes of a second save covers the whole stored state, including values this test
  // does not read back one by one.
  EXPECT_EQ(saved(loaded.get()), first);
  auto* selection = param<ParamIntC>(attributes_of(loaded.get()), IMAGE_SELECTION);
  // The region labels must be there as well, the whole image plus two regions, although the map
  // came in through the patch slot and not through set_file.
  EXPECT_EQ(selection->get_label_count(), 3);

}

// Two kinds of copy are told apart by their gizmo pointers: duplicate makes new gizmos, while
// clone shares those of its source until something is copied into it.
TEST(SimpleImageCopies, DuplicateIsDeepAndSnapshotsShare) {
  auto effect = new_simple_image();
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(7, 8));
  Released<SimpleImageEffectC> copy(static_cast<SimpleImageEffectC*>(effect->duplicate()));
  ASSERT_NE(copy.get(), nullptr);
  EXPECT_NE(copy->get_gizmo(0), effect->get_gizmo(0));
  EXPECT_EQ(saved(copy.get()), saved(effect.get()));
  // Changed after the duplicate was made: had the two shared a gizmo, the copy would now read (1,
  // 1) and not (7, 8).
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(1, 1));
  Vector2C p;
  param<ParamVector2C>(transform_of(copy.get()), IMAGE_POSITION)->get_value(0, &p);
  expect_near(p, Vector2C(7, 8), "copy kept its value");

  Released<SimpleImageEffectC> snapshot(static_cast<SimpleImageEffectC*>(effect->clone()));
  ASSERT_NE(snapshot.get(), nullptr);
  EXPECT_EQ(snapshot->get_gizmo(0), effect->get_gizmo(0));
  EXPECT_EQ(snapshot->get_gizmo(1), effect->get_gizmo(1));
  // A snapshot copies into gizmos of its own.
  snapshot->copy(copy.get());
  // Had the snapshot copied into the shared gizmos, the live effect would have taken on (7, 8) as
  // well. It must still read (1, 1).
  EXPECT_NE(snapshot->get_gizmo(0), effect->get_gizmo(0));
  param<ParamVector2C>(transform_of(effect.get()), IMAGE_POSITION)->get_value(0, &p);
  expect_near(p, Vector2C(1, 1), "source untouched");
}

// Undo onto a live effect from a snapshot that holds gizmos of its own (a
// deep copy gave it them) takes their values, not the gizmos: each gizmo
// keeps one owner and is released once.
TEST(SimpleImageCopies, LiveRestoreFromASnapshotWithGizmosOfItsOwnTakesTheirValues) {
  auto effect = new_simple_image();
  auto other = new_simple_image();
  set_vector2(other.get(), IMAGE_POSITION, Vector2C(3, 4));
  Released<SimpleImageEffectC> snapshot(static_cast<SimpleImageEffectC*>(effect->clone()));
  ASSERT_NE(snapshot.get(), nullptr);
  // The clone starts out sharing the live effect's gizmos; this copy gives it separate ones
  // holding the values of the other effect, which is the state the restore has to cope with.
  snapshot->copy(other.get());
  // Noted before the restore, to show afterwards that the live effect kept its gizmos and took
  // over only their contents.
  GizmoC* const own[2] = {effect->get_gizmo(0), effect->get_gizmo(1)};
  effect->restore(snapshot.get());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(effect->get_gizmo(i), own[i]);
    EXPECT_NE(effect->get_gizmo(i), snapshot->get_gizmo(i));
  }
  Vector2C p;
  param<ParamVector2C>(transform_of(effect.get()), IMAGE_POSITION)->get_value(0, &p);
  expect_near(p, Vector2C(3, 4), "the snapshot's value");
  // Position alone could match by a partial restore; equal bytes show that everything an effect
  // saves came across.
  EXPECT_EQ(saved(effect.get()), saved(other.get()));
}

}  // namespace
