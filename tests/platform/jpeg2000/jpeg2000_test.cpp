/*
 * Drives the JPEG 2000 and JPEG adapter over fixture files and over byte blocks built or damaged
 * in memory. Each case runs between init and cleanup, so the format table is filled when its body
 * starts. Bytes mostly go through Decoded, which opens a stream, detects the format unless one is
 * forced, decodes, and closes the stream before the image is looked at. The later cases patch
 * header fields at fixed offsets or cut and flip bytes, and expect null or an image that
 * expect_well_formed can read in full.
 */
#include "platform/jpeg2000/jpeg2000.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image_fixtures.h"
#include "platform/debug.h"

namespace j2k = platform::jpeg2000;
namespace fx = image_fixtures;

namespace {

using Bytes = std::vector<uint8_t>;

// One adapter session over a block of bytes, released on every path.
struct Decoded {
  j2k::Image* image = nullptr;
  // The default of -2 asks for detection; another value goes to decode unchanged, which lets a
  // case force the wrong decoder on a file. Callers often pass a temporary that dies at the end of
  // the declaration, so the image must not refer back to these bytes.
  explicit Decoded(const Bytes& bytes, int format = -2) {
    j2k::Stream* s = j2k::stream_open_memory(bytes.data(), uint32_t(bytes.size()));
    // A stream that cannot be opened leaves image null, so callers see it as a failed decode.
    if (!s) return;
    image = j2k::decode(s, format == -2 ? j2k::get_format(s) : format);
    j2k::stream_close(s);
  }
  // Also runs after a failed decode, so image_destroy has to accept null.
  ~Decoded() { j2k::image_destroy(image); }
};

class Jpeg2000Test : public ::testing::Test {
 protected:
  // Detection and decoding both need the table that init fills; without it each file would count
  // as unknown.
  void SetUp() override { ASSERT_TRUE(j2k::init()); }
  void TearDown() override { j2k::cleanup(); }
};

int format_of(const Bytes& bytes) {
  j2k::Stream* s = j2k::stream_open_memory(bytes.data(), uint32_t(bytes.size()));
  // The stream is not checked first, so for an empty block get_format must still answer
  // format_unknown whatever stream_open_memory returned.
  int f = j2k::get_format(s);
  j2k::stream_close(s);
  return f;
}

// Every sample of a decoded image lies within its precision and can be read,
// into a matrix and row by row alike.
void expect_well_formed(const j2k::Image* image) {
  // A failed ASSERT leaves this helper but not the test that called it, so a loop over files goes
  // on to the next one.
  ASSERT_GE(j2k::component_count(image), 1);
  for (int c = 0; c < j2k::component_count(image); ++c) {
    int w = j2k::component_width(image, c), h = j2k::component_height(image, c);
    ASSERT_GE(w, 1);
    ASSERT_GE(h, 1);
    ASSERT_LE(w, j2k::max_side);
    ASSERT_LE(h, j2k::max_side);
    // Matrices are made as rows by columns, so height comes first, while read_component takes x,
    // y, width, height.
    j2k::Matrix* m = j2k::matrix_create(h, w);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(j2k::read_component(image, c, 0, 0, w, h, m));
    for (int y = 0; y < h; ++y) {
      const int32_t* row = j2k::component_row(image, c, y);
      ASSERT_NE(row, nullptr);
      // Both routes give 32-bit samples, so a row is w * 4 bytes; a width of 32 compares 128
      // bytes.
      EXPECT_EQ(std::memcmp(row, j2k::matrix_row(m, y), size_t(w) * sizeof(int32_t)), 0) << "row " << y;
    }
    // Rows run from 0 to h - 1, and the first index on either side gives null. The same holds
    // below for a component index equal to the count and for a null image.
    EXPECT_EQ(j2k::component_row(image, c, -1), nullptr);
    EXPECT_EQ(j2k::component_row(image, c, h), nullptr);
    j2k::matrix_destroy(m);
  }
  EXPECT_EQ(j2k::component_row(image, j2k::component_count(image), 0), nullptr);
  EXPECT_EQ(j2k::component_row(nullptr, 0, 0), nullptr);
}

}  // namespace

TEST_F(Jpeg2000Test, StartUpRegistersExactlyThreeFormatsInOrder) {
  ASSERT_EQ(j2k::format_count(), 3);
  EXPECT_STREQ(j2k::format_name(0), "jp2");
  EXPECT_STREQ(j2k::format_name(1), "jpc");
  EXPECT_STREQ(j2k::format_name(2), "jpg");
  EXPECT_STREQ(j2k::format_description(0), "JPEG-2000 JP2 File Format Syntax (ISO/IEC 15444-1)");
  EXPECT_STREQ(j2k::format_description(1), "JPEG-2000 Code Stream Syntax (ISO/IEC 15444-1)");
  EXPECT_STREQ(j2k::format_description(2), "JPEG (ISO/IEC 10918-1)");
  EXPECT_EQ(j2k::format_name(3), nullptr);
  EXPECT_EQ(j2k::format_name(-1), nullptr);

  // Once the table is cleared nothing is recognised or decoded.
  Bytes jpeg = fx::read("colour.jpg");
  // TearDown calls cleanup again after this, so a second call on an empty table must do no harm.
  j2k::cleanup();
  EXPECT_EQ(j2k::format_count(), 0);
  EXPECT_EQ(format_of(jpeg), j2k::format_unknown);
  // The format is forced here, so the null comes from decode finding no decoder and not from
  // failed detection.
  EXPECT_EQ(Decoded(jpeg, j2k::format_jpg).image, nullptr);
}

TEST_F(Jpeg2000Test, DetectionTestsSignaturesInOrder) {
  const Bytes jp2_signature = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  // Ten of the twelve signature bytes stay as they were; the first two become the JPEG start
  // marker. A match on the later bytes alone would wrongly say JP2.
  Bytes jp2_then_jpeg = jp2_signature;
  jp2_then_jpeg[0] = 0xFF;
  jp2_then_jpeg[1] = 0xD8;
  struct Case {
    const char* what;
    Bytes bytes;
    int format;
  } cases[] = {
      {"JP2 signature box", jp2_signature, j2k::format_jp2},
      {"JP2 signature cut short", Bytes(jp2_signature.begin(), jp2_signature.end() - 1),
       j2k::format_unknown},
      {"code stream", {0xFF, 0x4F, 0xFF, 0x51}, j2k::format_jpc},
      {"code stream marker only", {0xFF, 0x4F, 0xFF}, j2k::format_unknown},
      {"JPEG", {0xFF, 0xD8}, j2k::format_jpg},
      {"JPEG start with a spoilt JP2 box after it", jp2_then_jpeg, j2k::format_jpg},
      {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, j2k::format_unknown},
      {"BMP", {'B', 'M', 0, 0, 0, 0}, j2k::format_unknown},
      {"one byte", {0xFF}, j2k::format_unknown},
      {"nothing", {}, j2k::format_unknown},
  };
  // The two-byte JPEG start is enough to be recognised, whereas a code stream needs four bytes and
  // JP2 all twelve, so each shortened prefix must give format_unknown without a read past its end.
  for (const Case& c : cases) EXPECT_EQ(format_of(c.bytes), c.format) << c.what;

  const struct {
    const char* file;
    int format;
  } files[] = {{"rgb.jp2", j2k::format_jp2},   {"grey.jp2", j2k::format_jp2},
               {"rgb.j2k", j2k::format_jpc},   {"grey12.j2k", j2k::format_jpc},
               {"colour.jpg", j2k::format_jpg}, {"rgb.png", j2k::format_unknown},
               {"picture.bmp", j2k::format_unknown}};
  for (const auto& f : files) EXPECT_EQ(format_of(fx::read(f.file)), f.format) << f.file;
}

TEST_F(Jpeg2000Test, DecodeGivesColourSpaceComponentsAndPrecision) {
  struct Case {
    const char* file;
    j2k::ColourSpace space;
    int count;
    int precision;
    // width1 is 0 for files with a single component, because component_width answers 0 for an
    // index that does not exist. In subsampled.j2k the second component is half as wide as the
    // first, 16 against 32.
    int width0, width1;
  } cases[] = {
      {"rgb.jp2", j2k::ColourSpace::srgb, 3, 8, 32, 32},
      {"grey.jp2", j2k::ColourSpace::grey, 1, 8, 32, 0},
      {"rgb.j2k", j2k::ColourSpace::srgb, 3, 8, 32, 32},
      {"grey12.j2k", j2k::ColourSpace::grey, 1, 12, 32, 0},
      {"two.j2k", j2k::ColourSpace::grey, 2, 8, 32, 32},
      {"subsampled.j2k", j2k::ColourSpace::srgb, 3, 8, 32, 16},
      {"colour.jpg", j2k::ColourSpace::srgb, 3, 8, 32, 32},
      {"grey.jpg", j2k::ColourSpace::grey, 1, 8, 32, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d(fx::read(c.file));
    ASSERT_NE(d.image, nullptr);
    EXPECT_EQ(j2k::colour_space(d.image), c.space);
    EXPECT_EQ(j2k::component_count(d.image), c.count);
    EXPECT_EQ(j2k::component_precision(d.image, 0), c.precision);
    // Whole bytes that hold the precision: 8 bits give 15 / 8 = 1, 12 bits give 19 / 8 = 2.
    EXPECT_EQ(j2k::component_bytes_per_sample(d.image, 0), (c.precision + 7) / 8);
    EXPECT_FALSE(j2k::component_signed(d.image, 0));
    EXPECT_EQ(j2k::component_width(d.image, 0), c.width0);
    EXPECT_EQ(j2k::component_width(d.image, 1), c.width1);
    expect_well_formed(d.image);
  }
}

// The same one-component grey file is given different enumerated values, so the reported space can
// come from nothing but the box: with 16 it is srgb although there is still one component. Values
// outside 16, 17 and 18 make the decode fail rather than fall back to a guess.
TEST_F(Jpeg2000Test, Jp2ColourSpaceComesFromItsColrBox) {
  const Bytes grey = fx::read("grey.jp2");
  ASSERT_GE(fx::find(grey, "colr"), 0);
  struct Case {
    uint32_t enumerated;
    bool decodes;
    j2k::ColourSpace space;
  } cases[] = {{16, true, j2k::ColourSpace::srgb},
               {17, true, j2k::ColourSpace::grey},
               {18, true, j2k::ColourSpace::sycc},
               {12, false, {}},
               {24, false, {}},
               {0, false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.enumerated);
    Decoded d(fx::with_colr(grey, c.enumerated));
    ASSERT_EQ(d.image != nullptr, c.decodes);
    if (d.image) {
      EXPECT_EQ(j2k::colour_space(d.image), c.space);
    }
  }

  // A colr box that carries a profile instead of an enumerated space.
  Bytes profile = grey;
  // find gives the offset of the four letters of the box type, so 4 further on lies the method
  // byte, where 1 means an enumerated space and 2 an ICC profile.
  profile[size_t(fx::find(profile, "colr")) + 4] = 2;
  EXPECT_EQ(Decoded(profile).image, nullptr);
}

TEST_F(Jpeg2000Test, ConversionToSrgbScalesCopiesAndDropsAlpha) {
  // Grey in 12 bits: every channel is the sample scaled to 8 bits.
  Decoded grey(fx::read("grey12.j2k"));
  ASSERT_NE(grey.image, nullptr);
  j2k::Image* rgb = j2k::convert_to_srgb(grey.image);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(j2k::component_count(rgb), 3);
  EXPECT_EQ(j2k::colour_space(rgb), j2k::ColourSpace::srgb);
  // source and the channel matrices serve all three parts of this case, since each file used is 32
  // by 32, and are released at its end.
  j2k::Matrix* source = j2k::matrix_create(32, 32);
  j2k::Matrix* channel[3] = {j2k::matrix_create(32, 32), j2k::matrix_create(32, 32),
                             j2k::matrix_create(32, 32)};
  ASSERT_TRUE(j2k::read_component(grey.image, 0, 0, 0, 32, 32, source));
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(j2k::component_precision(rgb, c), 8);
    ASSERT_TRUE(j2k::read_component(rgb, c, 0, 0, 32, 32, channel[c]));
  }
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      int v = j2k::matrix_row(source, y)[x];
      // Scales 0..4095 to 0..255 with rounding to nearest, 2047 being half of 4095 rounded down. A
      // sample of 2048 gives (522240 + 2047) / 4095 = 128, and 4095 gives 255.
      int expected = (v * 255 + 2047) / 4095;
      for (int c = 0; c < 3; ++c) ASSERT_EQ(j2k::matrix_row(channel[c], y)[x], expected);
    }
  // The converted image is separate from its source and has to be destroyed on its own; grey.image
  // still belongs to its Decoded.
  j2k::image_destroy(rgb);

  // Grey plus a second component: three colour components, the second dropped.
  Decoded two(fx::read("two.j2k"));
  ASSERT_NE(two.image, nullptr);
  rgb = j2k::convert_to_srgb(two.image);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(j2k::component_count(rgb), 3);
  ASSERT_TRUE(j2k::read_component(two.image, 0, 0, 0, 32, 32, source));
  ASSERT_TRUE(j2k::read_component(rgb, 2, 0, 0, 32, 32, channel[2]));
  // Blue must equal the first component, which shows that the second one was not taken as a
  // colour. One comparison covers all 32 rows of 4-byte samples, which relies on matrix rows lying
  // next to each other without padding.
  EXPECT_EQ(std::memcmp(j2k::matrix_row(source, 0), j2k::matrix_row(channel[2], 0), 32 * 32 * 4), 0);
  j2k::image_destroy(rgb);

  // sYCC through the full-range matrix.
  Decoded ycc(fx::with_colr(fx::read("rgb.jp2"), 18));
  ASSERT_NE(ycc.image, nullptr);
  // Only the colr box was changed, so the samples are still those of rgb.jp2, now to be read as
  // luma and two chroma components.
  ASSERT_EQ(j2k::colour_space(ycc.image), j2k::ColourSpace::sycc);
  rgb = j2k::convert_to_srgb(ycc.image);
  ASSERT_NE(rgb, nullptr);
  j2k::Matrix* in[3] = {j2k::matrix_create(32, 32), j2k::matrix_create(32, 32),
                        j2k::matrix_create(32, 32)};
  for (int c = 0; c < 3; ++c) {
    ASSERT_TRUE(j2k::read_component(ycc.image, c, 0, 0, 32, 32, in[c]));
    ASSERT_TRUE(j2k::read_component(rgb, c, 0, 0, 32, 32, channel[c]));
  }
  // Rounds to nearest and then holds the result in 0..255, as strong chroma can push a channel out
  // of range on either side.
  auto clamp = [](double v) { return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5); };
  // The steps of 5 and 3 visit 7 rows and 11 columns, 77 pixels spread over the image.
  for (int y = 0; y < 32; y += 5)
    for (int x = 0; x < 32; x += 3) {
      double luma = j2k::matrix_row(in[0], y)[x];
      // Chroma is stored unsigned with 128 as its zero. For luma 100, Cb 128 and Cr 178, cr is 50
      // and red is 100 + 70.1, rounded to 170, while green is 100 - 35.7, rounded to 64.
      double cb = j2k::matrix_row(in[1], y)[x] - 128.0, cr = j2k::matrix_row(in[2], y)[x] - 128.0;
      EXPECT_EQ(j2k::matrix_row(channel[0], y)[x], clamp(luma + 1.402 * cr));
      EXPECT_EQ(j2k::matrix_row(channel[1], y)[x], clamp(luma - 0.344136 * cb - 0.714136 * cr));
      EXPECT_EQ(j2k::matrix_row(channel[2], y)[x], clamp(luma + 1.772 * cb));
    }
  j2k::image_destroy(rgb);
  for (j2k::Matrix* m : in) j2k::matrix_destroy(m);
  for (j2k::Matrix* m : channel) j2k::matrix_destroy(m);
  j2k::matrix_destroy(source);
}

TEST_F(Jpeg2000Test, JpegOutsideGreyAndRgbIsRefused) {
  // Takes the debug output during the refusals; the last check looks in it for a message that
  // mentions jpeg.
  platform::DebugCapture capture;
  EXPECT_EQ(Decoded(fx::read("cmyk.jpg")).image, nullptr);
  // The decoders refuse what is not theirs even when told the format.
  EXPECT_EQ(Decoded(fx::read("rgb.png"), j2k::format_jpg).image, nullptr);
  EXPECT_EQ(Decoded(fx::read("colour.jpg"), j2k::format_jpc).image, nullptr);
  EXPECT_EQ(Decoded(fx::read("rgb.j2k"), j2k::format_jp2).image, nullptr);
  // Names a format with no entry in the table, which must fail like a wrong decoder does.
  EXPECT_EQ(Decoded(fx::read("rgb.jp2"), 7).image, nullptr);
  EXPECT_NE(capture.text().find("jpeg"), std::string::npos);
}

// The direct road gives the bytes of decode, conversion to sRGB and the three
// components read, and refuses what decode refuses.
TEST_F(Jpeg2000Test, JpegStraightToRgbMatchesThePlanarRoad) {
  // Half a file still has its start marker, so it is recognised as JPEG and has to be refused
  // later, in the decoder.
  Bytes truncated = fx::read("colour.jpg");
  truncated.resize(truncated.size() / 2);
  for (const Bytes& bytes : {fx::read("colour.jpg"), fx::read("grey.jpg")}) {
    Decoded d(bytes);
    ASSERT_NE(d.image, nullptr);
    j2k::Image* rgb = j2k::convert_to_srgb(d.image);
    ASSERT_NE(rgb, nullptr);
    const int w = j2k::component_width(rgb, 0), h = j2k::component_height(rgb, 0);
    Bytes planar;
    std::vector<j2k::Matrix*> m;
    for (int c = 0; c < 3; ++c) {
      m.push_back(j2k::matrix_create(h, w));
      ASSERT_TRUE(j2k::read_component(rgb, c, 0, 0, w, h, m.back()));
    }
    // Despite its name, planar ends up interleaved: red, green and blue of one pixel, then the
    // next pixel, row after row. That is the layout expected of decode_jpeg_rgb, w * h * 3 bytes
    // with no padding between rows.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 3; ++c) planar.push_back(uint8_t(j2k::matrix_row(m[size_t(c)], y)[x]));
    for (j2k::Matrix* matrix : m) j2k::matrix_destroy(matrix);
    j2k::image_destroy(rgb);

    j2k::Stream* s = j2k::stream_open_memory(bytes.data(), uint32_t(bytes.size()));
    int dw = 0, dh = 0;
    uint8_t* direct = j2k::decode_jpeg_rgb(s, &dw, &dh);
    // The stream is closed before the pixels are compared, so the returned buffer must stand on
    // its own.
    j2k::stream_close(s);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(dw, w);
    EXPECT_EQ(dh, h);
    EXPECT_EQ(Bytes(direct, direct + planar.size()), planar);
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(direct);
  }
  platform::DebugCapture capture;
  // These fail at different depths: a colour model that is not taken, another file type, data that
  // ends early, a bare start marker, and no data. Both roads must refuse each one.
  for (const Bytes& bytes : {fx::read("cmyk.jpg"), fx::read("rgb.png"), truncated, Bytes{0xFF, 0xD8}, Bytes{}}) {
    EXPECT_EQ(Decoded(bytes, j2k::format_jpg).image, nullptr);
    j2k::Stream* s = j2k::stream_open_memory(bytes.data(), uint32_t(bytes.size()));
    int dw = 0, dh = 0;
    EXPECT_EQ(j2k::decode_jpeg_rgb(s, &dw, &dh), nullptr);
    j2k::stream_close(s);
  }
}

TEST_F(Jpeg2000Test, MatricesAndComponentReadsAreBounded) {
  // Sides run from 1 to max_side; zero and one past the limit give null instead of a matrix.
  EXPECT_EQ(j2k::matrix_create(0, 4), nullptr);
  EXPECT_EQ(j2k::matrix_create(4, j2k::max_side + 1), nullptr);
  Decoded d(fx::read("rgb.j2k"));
  ASSERT_NE(d.image, nullptr);
  j2k::Matrix* m = j2k::matrix_create(8, 8);
  ASSERT_NE(m, nullptr);
  // The component is 32 wide and high, so a block of 8 at 24 ends exactly at its edge, 24 + 8 =
  // 32. Starting at 25 would end at 33 and is refused whole, not clipped.
  EXPECT_TRUE(j2k::read_component(d.image, 2, 24, 24, 8, 8, m));
  EXPECT_FALSE(j2k::read_component(d.image, 2, 25, 24, 8, 8, m));  // leaves the component
  EXPECT_FALSE(j2k::read_component(d.image, 0, 0, 0, 9, 8, m));    // does not fit the matrix
  // Three components are numbered 0 to 2, so 3 is the first index past them.
  EXPECT_FALSE(j2k::read_component(d.image, 3, 0, 0, 8, 8, m));
  EXPECT_FALSE(j2k::read_component(d.image, 0, -1, 0, 8, 8, m));
  EXPECT_EQ(j2k::matrix_row(m, 8), nullptr);
  j2k::matrix_destroy(m);
  EXPECT_EQ(j2k::component_width(d.image, 3), 0);
}

TEST_F(Jpeg2000Test, ForgedSidesAreRefusedFromTheHeader) {
  // Code stream: SIZ follows SOC; Xsiz and Ysiz sit 6 and 10 bytes into it.
  Bytes stream = fx::read("rgb.j2k");
  // Confirms that the SIZ marker follows directly after the two bytes of SOC; the fixed offsets
  // below hold only then.
  ASSERT_EQ(stream[2], 0xFF);
  ASSERT_EQ(stream[3], 0x51);
  // Forges the width alone: two bytes each for SOC, the SIZ marker, its length and the
  // capabilities put Xsiz at byte 8. The sides must be refused before memory is reserved for them.
  for (uint32_t side : {1000000u, 40000u, 32768u}) {
    Bytes wide = stream;
    fx::put_be32(wide, 8, side);
    EXPECT_EQ(Decoded(wide).image, nullptr) << side;
  }

  // Sides in range, but a grid of 16 x 16 tiles that no tile index can number.
  Bytes tiled = stream;
  // Offsets 24 and 28 hold the tile width and height, after the image size and its offsets. 30000
  // / 16 = 1875 tiles each way makes 3515625 tiles, while a tile index has 16 bits.
  fx::put_be32(tiled, 8, 30000);
  fx::put_be32(tiled, 12, 30000);
  fx::put_be32(tiled, 24, 16);
  fx::put_be32(tiled, 28, 16);
  EXPECT_EQ(Decoded(tiled).image, nullptr);

  // JPEG: height and width in the SOF0 segment.
  Bytes jpeg = fx::read("colour.jpg");
  long sof = -1;
  // Starts after the two-byte start marker and takes the first FF C0 pair as the baseline frame
  // header.
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      sof = long(i);
      break;
    }
  ASSERT_GE(sof, 0);
  Bytes tall = jpeg;
  // The height follows the marker (2 bytes), the length (2) and the precision (1), hence 5 bytes
  // in.
  fx::put_be16(tall, size_t(sof) + 5, 40000);
  EXPECT_EQ(Decoded(tall).image, nullptr);

  // JP2: a header box that claims more than the file holds.
  Bytes jp2 = fx::read("rgb.jp2");
  long header = fx::find(jp2, "jp2h");
  // A box keeps its 32-bit length just before its type, so at least 4 bytes must precede the
  // letters; otherwise the subtraction below would wrap.
  ASSERT_GE(header, 4);
  fx::put_be32(jp2, size_t(header) - 4, 0x7FFFFFF0);
  EXPECT_EQ(Decoded(jp2).image, nullptr);
}

// Cut and spoilt copies of every kind of file: each either fails or gives a
// well-formed image, and nothing is read out of bounds (the sanitizer build
// checks that).
TEST_F(Jpeg2000Test, TruncatedAndCorruptFilesFailCleanly) {
  platform::DebugCapture quiet;
  for (const char* file : {"rgb.jp2", "grey.jp2", "rgb.j2k", "grey12.j2k", "colour.jpg",
                           "grey.jpg", "subsampled.j2k"}) {
    SCOPED_TRACE(file);
    const Bytes whole = fx::read(file);
    ASSERT_FALSE(whole.empty());
    // The step grows with the length: 0, 1, 2 and so on to 8, then 10, 12, 14, 16, 19. Headers are
    // thus cut at almost each byte and the long sample data at fewer places, which keeps the run
    // short.
    for (size_t length = 0; length < whole.size(); length += 1 + length / 8) {
      Decoded d(Bytes(whole.begin(), whole.begin() + long(length)));
      if (d.image) expect_well_formed(d.image);
    }
    // A fixed seed, set again for each file, makes a failing round repeatable. The unsigned
    // arithmetic wraps, which is well defined.
    uint32_t state = 12345;
    for (int round = 0; round < 40; ++round) {
      Bytes spoilt = whole;
      for (int k = 0; k < 4; ++k) {
        state = state * 214013 + 2531011;
        // The mask is 1 to 255 and never 0, so each hit changes its byte: a top byte of 254 gives
        // 255, and 255 gives 1.
        spoilt[(state >> 8) % spoilt.size()] ^= uint8_t(1 + (state >> 24) % 255);
      }
      Decoded d(spoilt);
      // A flipped byte may land in sample data and still decode, so null is not demanded; an image
      // that does come out must be readable throughout.
      if (d.image) expect_well_formed(d.image);
    }
  }
}
