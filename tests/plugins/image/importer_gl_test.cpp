// The importers' textures on Mesa's software renderer, and images drawn by
// the Simple Image effect, read back.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/devices/texture_bind_marks.h"
#include "image_fixtures.h"
#include "image_gl_support.h"
#include "plugins/image/image_importers.h"

using namespace image_test;
namespace fx = image_fixtures;

namespace {

// Puts fixture pictures through the importers with a live OpenGL device and checks what arrives:
// texture parameters, mip levels, bind reports and drawn pixels. The helper imported() decodes a
// file and uploads it, files_ keeps the importer alive, and handle_ carries the latest import to
// the tests that draw it with the effect. The query helpers read whatever texture is bound to
// GL_TEXTURE_2D, so a bind has to come before them. gtest builds a new fixture for each test, so
// window, device and importers are not carried from one test to the next.
class ImporterGl : public LayoutWindowTest {
 protected:
  // An importer of that fixture, initialised for the device; owned by files_.
  ImageFileImporterC* imported(const char* name, PluginClass::ClassDescC* desc = png_image_desc()) {
    auto* importer = static_cast<ImageFileImporterC*>(desc->create());
    // A second call overwrites handle_, so a test that draws several pictures must use the handle
    // before it imports the next one.
    handle_ = files_.add(importer);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so
    // cannot stand in a function that returns a pointer. A failed import is recorded and the test
    // runs on.
    EXPECT_TRUE(importer->import_file(fx::path(name).c_str(), nullptr)) << name;
    // Has to follow the import: this step makes the texture from the decoded pixels, and returns 0
    // on success.
    EXPECT_EQ(importer->initialize(1, &devices_, nullptr), 0);
    return importer;
  }

  static GLint bound_parameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
  }

  // Asks about level 0, the full-size picture; bound_levels walks the smaller ones.
  static GLint level_size(GLenum name) {
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
  }

  // Members of a derived class are destroyed before those of its base, so the list goes while the
  // device context in LayoutWindowTest still exists.
  Files files_;
  FileHandleC* handle_ = nullptr;
};

TEST_F(ImporterGl, ImageBecomesAPowerOfTwoTexture) {
  ImageFileImporterC* importer = imported("rgb300x200.png");
  ASSERT_NE(importer->get_texture(), 0u);
  // Starts at a value the bind does not write, so the 0 below shows that the bind set it and found
  // the texture from initialize already there.
  int created = -1;
  EXPECT_EQ(importer->bind_texture(device_, &created), importer->get_texture());
  EXPECT_EQ(created, 0);
  // Both sides end at 256: the width shrinks from 300 and the height grows from 200. The
  // information text further down still gives the original size.
  EXPECT_EQ(level_size(GL_TEXTURE_WIDTH), 256);
  EXPECT_EQ(level_size(GL_TEXTURE_HEIGHT), 256);
  EXPECT_EQ(bound_parameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_NEAREST);
  EXPECT_EQ(bound_parameter(GL_GENERATE_MIPMAP), 0);  // the levels come from the importer
  GLint mode = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  // Modulate multiplies each texel by the current colour, which lets a fill colour tint a picture.
  EXPECT_EQ(mode, GL_MODULATE);
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test; the rest of the text depends on the file's size.
  EXPECT_EQ(std::string(importer->info_text()).rfind("RGB 300x200x24 | ", 0), 0u) << importer->info_text();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The bytes of each mip level of the bound texture, down to 1x1.
std::vector<std::vector<uint8_t>> bound_levels(GLenum format, int bytes_per_pixel) {
  std::vector<std::vector<uint8_t>> levels;
  // With the default alignment of 4, a row of one RGB pixel takes 4 bytes instead of 3. Four such
  // rows would write 4 + 4 + 4 + 3 = 15 bytes into a vector of 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (GLint level = 0;; ++level) {
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    // A level that was never defined reports size 0, so a chain that stops early gives a short
    // list, which the caller notices by its count.
    if (width <= 0 || height <= 0) break;
    levels.emplace_back(size_t(width) * size_t(height) * size_t(bytes_per_pixel));
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, levels.back().data());
    if (width == 1 && height == 1) break;
  }
  return levels;
}

// The importer builds the mip levels itself; they match, within one step
// per channel, the levels the driver's own generation makes of the same
// level 0: for three and four channels, square or not, and down to a side of one.
TEST_F(ImporterGl, MipLevelsMatchTheDriversOwn) {
  // The last two rows have unequal sides. The 1 x 4 one halves in height alone, 1x4, 1x2, 1x1, so
  // its width must stay at one and not fall to zero.
  const struct {
    const char* file;
    GLenum format;
    int width, height;
  } cases[] = {
      {"rgb300x200.png", GL_RGB, 256, 256},
      {"rgba.png", GL_RGBA, 32, 32},
      {"rgb48_3x5.png", GL_RGB, 4, 8},
      {"column1x4.png", GL_RGB, 1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ImageFileImporterC* importer = imported(c.file);
    const int bytes_per_pixel = importer->get_bits_per_pixel() / 8;
    // The format and the byte count must agree, since both size the read-back buffers and the
    // format tells glTexImage2D how much of get_data() to read.
    ASSERT_EQ(bytes_per_pixel, c.format == GL_RGBA ? 4 : c.format == GL_RGB ? 3 : 1);
    ASSERT_EQ(importer->get_data_width(), c.width);
    ASSERT_EQ(importer->get_data_height(), c.height);
    // Makes the importer's texture current; bound_levels reads the bound one.
    importer->bind_texture(device_, nullptr);
    const auto ours = bound_levels(c.format, bytes_per_pixel);

    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Must be set before glTexImage2D: the driver makes the smaller levels at the moment level 0
    // is specified.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
    // The importer's rows are packed without padding, so the default alignment of 4 would skew the
    // 1-pixel-wide RGB case.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(c.format), c.width, c.height, 0, c.format, GL_UNSIGNED_BYTE,
                 importer->get_data());
    // Back to OpenGL's default, so that the next case's import does not run with the alignment set
    // here.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const auto drivers = bound_levels(c.format, bytes_per_pixel);
    glDeleteTextures(1, &name);

    // Levels down to 1x1 follow from the longer side: 256 gives 1 + 8 = 9, 4 x 8 gives 1 + 3 = 4,
    // and 1 x 4 gives 1 + 2 = 3.
    const int count = 1 + int(std::log2(std::max(c.width, c.height)));
    ASSERT_EQ(int(ours.size()), count);
    ASSERT_EQ(drivers.size(), ours.size());
    for (size_t level = 0; level < ours.size(); ++level) {
      ASSERT_EQ(ours[level].size(), drivers[level].size()) << level;
      // Keeps the worst difference of a level, so a mismatch is reported once per level and not
      // once per byte.
      int largest = 0;
      for (size_t i = 0; i < ours[level].size(); ++i) {
        largest = std::max(largest, std::abs(int(ours[level][i]) - int(drivers[level][i])));
      }
      EXPECT_LE(largest, 1) << "level " << level;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST_F(ImporterGl, NarrowRgbRowsUploadExactly) {
  // A hostile setting on purpose. Rows here are 3 bytes long; an upload that kept this alignment
  // would step 8 bytes per row and read up to byte 3 * 8 + 3 = 27 of a 12-byte picture.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  ImageFileImporterC* importer = imported("column1x4.png");
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 8);  // restored after the upload
  ASSERT_EQ(importer->get_data_width(), 1);
  ASSERT_EQ(importer->get_data_height(), 4);
  // Four rows of one RGB pixel, in memory order and with no padding between them.
  const uint8_t want[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 150, 100};
  const uint8_t* data = static_cast<const uint8_t*>(importer->get_data());
  // The decoded pixels are checked before the texture, so a failure further down points at the
  // upload.
  EXPECT_EQ(std::vector<uint8_t>(data, data + 12), std::vector<uint8_t>(want, want + 12));
  importer->bind_texture(device_, nullptr);
  uint8_t back[12] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 12), std::vector<uint8_t>(want, want + 12));
}

TEST_F(ImporterGl, FlagsChooseFilterAndWrap) {
  ImageFileImporterC* importer = imported("rgb.png");
  // Bit 0x20 picks linear over nearest filtering and bit 0x10 picks clamp over repeat.
  // Neighbouring rows differ in the filter, so a bind that left the old parameters in place would
  // fail.
  const struct {
    uint32_t flags;
    GLint filter, wrap;
  } rows[] = {{0x30, GL_LINEAR, GL_CLAMP}, {0, GL_NEAREST, GL_REPEAT}, {0x20, GL_LINEAR, GL_REPEAT},
              {0x10, GL_NEAREST, GL_CLAMP}};
  for (const auto& r : rows) {
    importer->bind_texture_with_flags(device_, r.flags);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), importer->get_texture());
    EXPECT_EQ(bound_parameter(GL_TEXTURE_MIN_FILTER), r.filter) << r.flags;
    EXPECT_EQ(bound_parameter(GL_TEXTURE_MAG_FILTER), r.filter) << r.flags;
    EXPECT_EQ(bound_parameter(GL_TEXTURE_WRAP_S), r.wrap) << r.flags;
    EXPECT_EQ(bound_parameter(GL_TEXTURE_WRAP_T), r.wrap) << r.flags;
  }
}

TEST_F(ImporterGl, NotLoadedImporterLeavesOtherTexturesAlone) {
  GLuint other = 0;
  glGenTextures(1, &other);
  glBindTexture(GL_TEXTURE_2D, other);
  // These two settings differ from what the flagged binds choose, so a stray parameter write to
  // this texture would show at the end.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);

  auto* empty = static_cast<ImageFileImporterC*>(jpg_image_desc()->create());
  files_.add(empty);
  // Succeeds with 0 even though there is no picture to upload.
  EXPECT_EQ(empty->initialize(1, &devices_, nullptr), 0);
  EXPECT_EQ(empty->get_texture(), 0u);
  empty->bind_texture_with_flags(device_, 0x30);
  GLint bound = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // Without a picture the flagged bind makes texture 0 current and does not leave the previous one
  // in place.
  EXPECT_EQ(bound, 0);
  int created = -1;
  EXPECT_EQ(empty->bind_texture(device_, &created), 0u);
  // The flag is set to 1 although the returned name is 0, so it does not by itself mean that a
  // texture exists.
  EXPECT_EQ(created, 1);

  // The flagged bind took this texture off the unit, and bound_parameter reads the current one.
  glBindTexture(GL_TEXTURE_2D, other);
  EXPECT_EQ(bound_parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
  EXPECT_EQ(bound_parameter(GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
  glDeleteTextures(1, &other);
}

// A bind that tells the name of the texture it made current tells the one
// the library has bound (the renderer keeps it as the unit's binding without
// asking); a bind that binds nothing tells nothing.
TEST_F(ImporterGl, ABindTellsTheTextureTheLibraryHasBound) {
  GLuint other = 0;
  glGenTextures(1, &other);
  // Imported but not initialised, so its texture is still missing when the first row of the table
  // binds it.
  auto* lazy = static_cast<ImageFileImporterC*>(png_image_desc()->create());
  files_.add(lazy);
  ASSERT_TRUE(lazy->import_file(fx::path("rgb.png").c_str(), nullptr));
  auto* empty = static_cast<ImageFileImporterC*>(jpg_image_desc()->create());
  files_.add(empty);
  ImageFileImporterC* uploaded = imported("rgb300x200.png");
  // The order of the rows matters: the first bind of lazy uploads and the second reuses that
  // texture. For the empty importer the flagged bind does name a texture, number 0, while its own
  // bind changes nothing.
  const struct {
    const char* what;
    ImageFileImporterC* importer;
    bool own;  // the importer's own bind, else the bind with flags
    bool tells;
  } rows[] = {{"first own bind uploads", lazy, true, true},   {"own bind again", lazy, true, true},
              {"bind with flags", uploaded, false, true},     {"own bind", uploaded, true, true},
              {"empty, with flags binds none", empty, false, true}, {"empty, own bind binds nothing", empty, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    glBindTexture(GL_TEXTURE_2D, other);
    // Throws away marks gathered so far, so that those taken after the bind belong to this row.
    texture_bind_marks::Take();
    if (r.own) {
      r.importer->bind_texture(device_, nullptr);
    } else {
      r.importer->bind_texture_with_flags(device_, 0x30);
    }
    const uint32_t marks = texture_bind_marks::Take();
    EXPECT_EQ((marks & texture_bind_marks::kNamed) != 0, r.tells);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // A told name must equal the library's own answer; for the empty importer both are 0. Where
    // nothing is told, the texture bound at the top of the loop must still be current.
    if (r.tells) {
      EXPECT_EQ(texture_bind_marks::BoundName(), static_cast<uint32_t>(bound));
    } else {
      EXPECT_EQ(static_cast<GLuint>(bound), other) << "nothing bound";
    }
  }
  // A binding marked later without a name makes the told one stale.
  uploaded->bind_texture(device_, nullptr);
  texture_bind_marks::Mark(texture_bind_marks::kBinding);
  EXPECT_EQ(texture_bind_marks::Take() & texture_bind_marks::kNamed, 0u);
  glDeleteTextures(1, &other);
}

TEST_F(ImporterGl, TextureComesLazilyAndGoesOnDelete) {
  auto* importer = static_cast<ImageFileImporterC*>(png_image_desc()->create());
  files_.add(importer);
  ASSERT_TRUE(importer->import_file(fx::path("rgb.png").c_str(), nullptr));
  // Importing decodes the file but makes no texture; the first bind does that and reports it
  // through created.
  EXPECT_EQ(importer->get_texture(), 0u);
  int created = -1;
  const uint32_t name = importer->bind_texture(device_, &created);
  EXPECT_EQ(created, 1);
  EXPECT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  // Initialising again makes a fresh texture and drops the old one.
  importer->initialize(2, &devices_, nullptr);
  EXPECT_NE(importer->get_texture(), 0u);
  // OpenGL may hand out a freed number again. The old name is therefore tested only when the new
  // texture has a different one.
  EXPECT_FALSE(importer->get_texture() != name && glIsTexture(name));
  const uint32_t second = importer->get_texture();
  importer->delete_texture(0);
  EXPECT_EQ(importer->get_texture(), 0u);
  EXPECT_FALSE(glIsTexture(second));
  // Without the OpenGL device initialise does nothing.
  DeviceContextC none;
  importer->initialize(1, &none, nullptr);
  // The texture was deleted just above, so 0 here means that no new one was made.
  EXPECT_EQ(importer->get_texture(), 0u);
}

TEST_F(ImporterGl, SixteenBitImageIsUploadedWithEightBitChannels) {
  ImageFileImporterC* importer = imported("rgb48_3x5.png");
  // Three channels of 16 bits would make 48; 24 shows that they were reduced at import, before the
  // upload.
  EXPECT_EQ(importer->get_bits_per_pixel(), 24);
  ASSERT_NE(importer->get_texture(), 0u);
  importer->bind_texture(device_, nullptr);
  EXPECT_EQ(level_size(GL_TEXTURE_WIDTH), 4);
  EXPECT_EQ(level_size(GL_TEXTURE_HEIGHT), 8);
}

// Pictures of 16-bit samples and of two JPEG-2000 components drawn by the
// Simple Image effect look as their 8-bit RGB twin does, pixel for pixel,
// and are no flat fill.
TEST_F(ImporterGl, SimpleImageDrawsSixteenBitAndTwoComponentPictures) {
  // The picture at 10 x 10 pixels per texel over (160, 80)-(480, 400).
  auto drawn = [this](const char* file, PluginClass::ClassDescC* desc) {
    // Every picture lands on the same square, so what the last call drew must go first.
    const ColorC black(0, 0, 0, 1);
    device_->clear(15, &black, 1, 0);
    imported(file, desc);
    auto effect = new_simple_image();
    set_file(effect.get(), IMAGE_SOURCE, handle_);
    set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
    // A square of 320 pixels at 10 per texel holds a 32 x 32 picture: centred on (320, 240), it
    // reaches 160 either way.
    set_vector2(effect.get(), IMAGE_SCALE, Vector2C(10, 10));
    effect->render(0, &devices_, nullptr);
    glDisable(GL_TEXTURE_2D);
    std::vector<uint8_t> pixels(320 * 320 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(160, 80, 320, 320, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  const struct {
    const char* file;
    PluginClass::ClassDescC* desc;
    const char* twin;  // 8-bit RGB PNG of the same pixels
  } cases[] = {
      {"rgb48.png", png_image_desc(), "rgb.png"},
      {"two.jp2", jpg_image_desc(), "two_rgb.png"},
      {"two_srgb.jp2", jpg_image_desc(), "two_rgb.png"},
  };
  // Both pictures are drawn at the same place and scale, so filtering affects them alike and the
  // comparison is left with the decoding.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> seen = drawn(c.file, c.desc);
    const std::vector<uint8_t> twin = drawn(c.twin, png_image_desc());
    int largest = 0;
    for (size_t i = 0; i < seen.size(); ++i) largest = std::max(largest, std::abs(seen[i] - twin[i]));
    EXPECT_LE(largest, 3);
    const auto [low, high] = std::minmax_element(seen.begin(), seen.end());
    // Two blank frames would match perfectly, so the values must also spread by more than 40
    // steps.
    EXPECT_GT(*high - *low, 40);
  }
}

TEST_F(ImporterGl, SimpleImageShowsTheFirstRowAtTheTop) {
  imported("quad2x2.png");
  auto effect = new_simple_image();
  set_file(effect.get(), IMAGE_SOURCE, handle_);
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
  set_vector2(effect.get(), IMAGE_SCALE, Vector2C(200, 200));
  effect->render(0, &devices_, nullptr);
  // The effect leaves texturing switched on; the test turns it off itself afterwards.
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  glDisable(GL_TEXTURE_2D);
  // Two texels at scale 200 make a side of 400. Around (320, 240) that gives 120 to 520 across and
  // 40 to 440 up.
  const RectC box = effect->get_bbox();
  EXPECT_FLOAT_EQ(box.min.x, 120);
  EXPECT_FLOAT_EQ(box.min.y, 40);
  EXPECT_FLOAT_EQ(box.max.x, 520);
  EXPECT_FLOAT_EQ(box.max.y, 440);
  // Layout y grows upwards: the top row of the picture lies above. Samples
  // sit at the texel centres, where linear filtering gives the texel itself.
  EXPECT_TRUE(near_rgb(read_rgb(220, 340), kRed));
  EXPECT_TRUE(near_rgb(read_rgb(420, 340), kGreen));
  EXPECT_TRUE(near_rgb(read_rgb(220, 140), kBlue));
  EXPECT_TRUE(near_rgb(read_rgb(420, 140), kWhite));
  // Five pixels left of the box, where the cleared background must remain.
  EXPECT_TRUE(near_rgb(read_rgb(115, 240), kBlack));
}

TEST_F(ImporterGl, FillColourTintsTheImage) {
  imported("quad2x2.png");
  auto effect = new_simple_image();
  set_file(effect.get(), IMAGE_SOURCE, handle_);
  set_vector2(effect.get(), IMAGE_POSITION, Vector2C(320, 240));
  set_vector2(effect.get(), IMAGE_SCALE, Vector2C(200, 200));
  // Two samples tell multiplying from overwriting: a fill that replaced the picture would turn
  // both of them cyan, while a product leaves the red texel black.
  set_fill(effect.get(), ColorC(0, 1, 1, 1));
  effect->render(0, &devices_, nullptr);
  glDisable(GL_TEXTURE_2D);
  EXPECT_TRUE(near_rgb(read_rgb(420, 140), Rgb{0, 255, 255}));  // white times cyan
  EXPECT_TRUE(near_rgb(read_rgb(220, 340), kBlack));             // red times cyan
}

}  // namespace
