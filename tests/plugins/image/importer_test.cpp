// The PNG and JPG importers without a device: descriptors, import from disk,
// information text, chunks and bad input.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "image_fixtures.h"
#include "image_test_support.h"
#include "platform/debug.h"
#include "plugins/image/image_importers.h"

using namespace image_test;
namespace fx = image_fixtures;

namespace {

// Runs the PNG and JPG importers on memory and disk alone, with no graphics device. The factories
// make an importer from its descriptor and hold it in Released. Altered bytes reach import_file
// through a TempFile and reach load through a WrappedReader, so both ways in are tried with good
// and damaged data. After either, is_loaded and the information text tell whether a picture is
// held, and saving the importer again shows which bytes it kept.
Released<ImageFileImporterC> new_importer(PluginClass::ClassDescC* desc) {
  return Released<ImageFileImporterC>(static_cast<ImageFileImporterC*>(desc->create()));
}
Released<ImageFileImporterC> new_png() { return new_importer(png_image_desc()); }
Released<ImageFileImporterC> new_jpg() { return new_importer(jpg_image_desc()); }

// A file of a test's own, removed with it.
struct TempFile {
  std::string path;
  explicit TempFile(const Bytes& bytes) {
    // mkstemp writes the chosen name over the X's, so this must be a writable array and the path
    // can be copied only after the call.
    char name[] = "/tmp/qb_image_importer_XXXXXX";
    int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      // With no bytes the file stays at length zero, which the "empty file" rows rely on.
      if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      }
      close(fd);
    }
  }
  ~TempFile() { unlink(path.c_str()); }
};

TEST(ImageImporterDesc, DescribesBothImporters) {
  // One row per importer; the checks below run on the descriptor first and then on an importer
  // made from it.
  const struct {
    PluginClass::ClassDescC* desc;
    ClassIdC id;
    const char* name;
    const char* description;
    std::vector<const char*> extensions;
  } rows[] = {
      {png_image_desc(), ClassIdC(0x66600003, 0x10), "ZRK PNG Image", "ZRK PNG Image Importer", {"png"}},
      {jpg_image_desc(), ClassIdC(0x66600004, 0x10), "ZRK JPG Image", "ZRK JPG/JPEG-2000 Importer",
       {"jpg", "jp2", "jpc", "j2k", "j2c", "jpx"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(r.desc->class_type(), 2);
    EXPECT_TRUE(r.desc->class_id() == r.id);
    EXPECT_TRUE(r.desc->super_class_id() == SuperClassIdC(0x2000001));
    EXPECT_STREQ(r.desc->name(), r.name);
    EXPECT_STREQ(r.desc->description(), r.description);
    ASSERT_EQ(r.desc->extension_count(), int(r.extensions.size()));
    for (size_t i = 0; i < r.extensions.size(); ++i) EXPECT_STREQ(r.desc->extension(int(i)), r.extensions[i]);
    // One past the last extension gives null, so a caller can also walk the list without the
    // count.
    EXPECT_EQ(r.desc->extension(int(r.extensions.size())), nullptr);
    EXPECT_EQ(r.desc->required_device_count(), 1);
    EXPECT_TRUE(*r.desc->required_device(0) == ClassIdC(0, 10000));
    // Past the end a device request still gives a pointer that can be read, to an id of zeros,
    // unlike the null of the extension list.
    EXPECT_TRUE(*r.desc->required_device(1) == ClassIdC(0, 0));

    // An importer that has not loaded anything already answers with the error text and no data; a
    // failed import returns it to these same answers.
    auto importer = new_importer(r.desc);
    ASSERT_NE(importer.get(), nullptr);
    EXPECT_TRUE(importer->get_class_id() == r.id);
    EXPECT_STREQ(importer->get_class_name(), r.name);
    EXPECT_TRUE(importer->get_super_class_id() == SuperClassIdC(0x2000001));
    EXPECT_TRUE(importer->get_default_effect_class() == ClassIdC(0x18da039d, 0xa74b471f));
    EXPECT_EQ(importer->get_duration(nullptr), -1);
    EXPECT_EQ(importer->get_start_time(nullptr), 0.0f);
    EXPECT_EQ(importer->get_end_time(nullptr), 0.0f);
    EXPECT_STREQ(importer->info_text(), "error loading file");
    EXPECT_EQ(importer->get_data(), nullptr);
    EXPECT_FALSE(importer->is_loaded());
    // The instance can make another of its own class, which the caller then has to release.
    Released<EditableC> made(importer->create());
    EXPECT_TRUE(static_cast<ImportableC*>(made.get())->get_class_id() == r.id);
  }
}

TEST(ImageImporter, ImportStoresTheFileAndKeepsTheImageSize) {
  auto png = new_png();
  const std::string path = fx::path("rgb300x200.png");
  ASSERT_TRUE(png->import_file(path.c_str(), nullptr));
  const Bytes file = fx::read("rgb300x200.png");
  EXPECT_STREQ(png->get_file_name(), path.c_str());
  // The 8 bytes missing are the PNG signature: it is dropped on import, and the stored bytes begin
  // with the first PNG chunk.
  EXPECT_EQ(png->get_file_size(), file.size() - 8);
  EXPECT_EQ(Bytes(png->get_file_bytes(), png->get_file_bytes() + png->get_file_size()),
            Bytes(file.begin() + 8, file.end()));
  // Width and height keep the picture's own size, which the layout uses, while the data sizes are
  // those of the pixels resampled for the texture.
  EXPECT_EQ(png->get_width(), 300.0f);
  EXPECT_EQ(png->get_height(), 200.0f);
  EXPECT_EQ(png->get_data_width(), 256);
  EXPECT_EQ(png->get_data_height(), 256);
  // Counted in pixels: a row of 256 pixels at 24 bits takes 768 bytes.
  EXPECT_EQ(png->get_pitch(), 256);
  EXPECT_EQ(png->get_bits_per_pixel(), 24);
  EXPECT_NE(png->get_data(), nullptr);
  char want[256];
  // The first size is that of the stored file without its signature, the second that of the
  // resampled pixels: 3 * 256 * 256 / 1024 = 192.00KB.
  std::snprintf(want, sizeof want, "RGB 300x200x24 | %.2fKB | %.2fKB | 256x256", (file.size() - 8) / 1024.0,
                3 * 256 * 256 / 1024.0);
  EXPECT_STREQ(png->info_text(), want);

  auto jpg = new_jpg();
  ASSERT_TRUE(jpg->import_file(fx::path("rgb.jp2").c_str(), nullptr));
  // Unlike the PNG importer, this one stores the file whole.
  EXPECT_EQ(jpg->get_file_size(), fx::read("rgb.jp2").size());
  EXPECT_EQ(std::string(jpg->info_text()).rfind("RGB 32x32x24 | ", 0), 0u) << jpg->info_text();
  // A failed import leaves the importer not loaded, with the new name.
  EXPECT_FALSE(jpg->import_file(fx::path("rgb.png").c_str(), nullptr));
  // The importer held a good picture before, so this also shows that a failure drops the old one.
  EXPECT_FALSE(jpg->is_loaded());
  EXPECT_EQ(jpg->get_data(), nullptr);
  EXPECT_STREQ(jpg->info_text(), "error loading file");
}

TEST(ImageImporter, ImportRefusesWhatItCannotReadWhole) {
  platform::DebugCapture quiet;
  const Bytes png = fx::read("rgb.png");
  Bytes no_signature = png;
  // Byte 1 is the letter P of the signature; the rest of the file stays valid.
  no_signature[1] = 'Q';
  Bytes cut(png.begin(), png.begin() + long(png.size() / 2));
  Bytes bad_crc = png;
  // The offset counts from the chunk's type: 4 letters and then 8 bytes of data, so one bit flips
  // inside the compressed pixels and the stored CRC no longer matches.
  bad_crc[size_t(fx::find(png, "IDAT")) + 12] ^= 0x20;
  // The rows of 8 and 5 bytes stand on either side of the signature check: one passes it with
  // nothing left to decode, the other is too short to be compared.
  const struct {
    const char* what;
    bool png_importer;
    Bytes bytes;
  } rows[] = {
      {"PNG without its signature", true, no_signature},
      {"only the signature", true, Bytes(png.begin(), png.begin() + 8)},
      {"shorter than the signature", true, Bytes(png.begin(), png.begin() + 5)},
      {"empty file", true, Bytes()},
      {"cut PNG", true, cut},
      {"bad CRC", true, bad_crc},
      {"JPEG to the PNG importer", true, fx::read("colour.jpg")},
      {"PNG to the JPG importer", false, png},
      {"BMP to the JPG importer", false, fx::read("picture.bmp")},
      {"unknown data", false, Bytes(100, 0x5A)},
      {"empty file", false, Bytes()},
      {"components of different sizes", false, fx::read("subsampled.j2k")},
  };
  for (const auto& r : rows) {
    TempFile file(r.bytes);
    // A new importer for each row, so a refusal cannot be a leftover of the row before.
    auto importer = r.png_importer ? new_png() : new_jpg();
    EXPECT_FALSE(importer->import_file(file.path.c_str(), nullptr)) << r.what;
    EXPECT_FALSE(importer->is_loaded()) << r.what;
    EXPECT_STREQ(importer->info_text(), "error loading file") << r.what;
  }
  // A missing file, a directory and an empty name: the directory exists but cannot be read as a
  // file.
  for (const char* path : {"/nonexistent/picture.png", "/tmp", ""}) {
    EXPECT_FALSE(new_png()->import_file(path, nullptr)) << path;
    EXPECT_FALSE(new_jpg()->import_file(path, nullptr)) << path;
  }
  EXPECT_FALSE(new_png()->import_file(nullptr, nullptr));
}

TEST(ImageImporterChunks, RoundTripIsByteForByte) {
  for (const char* name : {"palette.png", "grey.jpg", "grey12.j2k"}) {
    auto importer = std::string(name).find(".png") != std::string::npos ? new_png() : new_jpg();
    ASSERT_TRUE(importer->import_file(fx::path(name).c_str(), nullptr)) << name;
    int code = -1;
    const Bytes first = saved(importer.get(), &code);
    EXPECT_EQ(code, 0);
    // The reading side must be of the class that wrote the entry, since each importer decodes its
    // own formats.
    auto loaded = importer->get_class_id() == CLASS_PNG_IMPORT ? new_png() : new_jpg();
    WrappedReader reader(first);
    EXPECT_EQ(load_saved(loaded.get(), reader), 1) << name;  // the end of the entry's chunk
    EXPECT_TRUE(loaded->is_loaded());
    EXPECT_STREQ(loaded->info_text(), importer->info_text());
    // Saving again compares the whole entry, so a lost name, flag or stored byte would show even
    // where the picture looks the same.
    EXPECT_EQ(saved(loaded.get()), first) << name;
  }
  // Not loaded: name and flag only, and loading that gives 6.
  auto empty = new_png();
  const Bytes bytes = saved(empty.get());
  auto loaded = new_png();
  WrappedReader reader(bytes);
  // The chunks themselves are well formed, so 6 stands for an entry that gives no picture, and the
  // object can still be saved unchanged.
  EXPECT_EQ(load_saved(loaded.get(), reader), 6);
  EXPECT_EQ(saved(loaded.get()), bytes);
}

// Chunks as a composition would hold them, some of them forged.
Bytes entry(const std::vector<test_support::ChunkS>& chunks) { return test_support::wrapped_chunks(chunks); }

TEST(ImageImporterChunks, BadEntriesFailWithTheirCodes) {
  platform::DebugCapture quiet;
  const Bytes file = fx::read("rgb.png");
  // Entries hold PNG data without the signature, so the forged ones must leave out the same 8
  // bytes.
  const Bytes png(file.begin() + 8, file.end());
  // The size is passed apart from the data, so a row can claim more bytes than it supplies.
  auto bytes_chunk = [](uint32_t size, const Bytes& data) {
    test_support::Record r;
    r.u32(size);
    r.bytes.insert(r.bytes.end(), data.begin(), data.end());
    return test_support::ChunkS{0x3000, 1, r.bytes};
  };
  const test_support::ChunkS name{0x1000, 1, test_support::Record().string("a.png").bytes};
  const test_support::ChunkS loaded{0x2000, 1, {1}};
  // The PNG header chunk takes 4 + 4 + 13 + 4 = 25 bytes, so 40 bytes keep the header whole and
  // break off in what follows.
  Bytes cut(png.begin(), png.begin() + 40);
  // Code 1 is a loaded picture, 5 a chunk whose contents do not fit, 6 sound chunks that yield no
  // picture. The size 0xFFFFFFFF guards the bounds check: adding the 4 bytes of the size field in
  // 32 bits would wrap to 3 and seem to fit. Two bytes cannot hold that field at all. In the last
  // row a broken first chunk does no harm, because the later one replaces it.
  const struct {
    const char* what;
    Bytes bytes;
    int code;
  } rows[] = {
      {"whole", entry({name, loaded, bytes_chunk(uint32_t(png.size()), png)}), 1},
      {"size beyond the chunk", entry({name, loaded, bytes_chunk(uint32_t(png.size()) + 1, png)}), 5},
      {"size of 4 GiB - 1", entry({bytes_chunk(0xFFFFFFFF, png)}), 5},
      {"size without bytes", entry({{0x3000, 1, {1, 0}}}), 5},
      {"name of 256 bytes", entry({{0x1000, 1, test_support::Record().string(std::string(256, 'n')).bytes}}), 5},
      {"no stored bytes", entry({name, loaded}), 6},
      {"bytes that do not decode", entry({name, loaded, bytes_chunk(uint32_t(cut.size()), cut)}), 6},
      {"bytes of another version skipped", entry({name, {0x3000, 2, bytes_chunk(uint32_t(png.size()), png).data}}), 6},
      {"the second 0x3000 counts",
       entry({bytes_chunk(uint32_t(cut.size()), cut), bytes_chunk(uint32_t(png.size()), png)}), 1},
  };
  for (const auto& r : rows) {
    auto importer = new_png();
    WrappedReader reader(r.bytes);
    EXPECT_EQ(load_saved(importer.get(), reader), r.code) << r.what;
    // Both failure codes must leave the importer without a picture.
    EXPECT_EQ(importer->is_loaded(), r.code == 1) << r.what;
  }
}

TEST(ImageImporterCopies, SnapshotsShareDuplicatesStayEmpty) {
  auto png = new_png();
  ASSERT_TRUE(png->import_file(fx::path("rgb.png").c_str(), nullptr));
  Released<ImageFileImporterC> snapshot(static_cast<ImageFileImporterC*>(png->clone()));
  ASSERT_NE(snapshot.get(), nullptr);
  EXPECT_EQ(snapshot->get_source(), png.get());
  // Equal pointers, not equal contents: the snapshot shares the buffers and does not copy them.
  EXPECT_EQ(snapshot->get_data(), png->get_data());
  EXPECT_EQ(snapshot->get_file_bytes(), png->get_file_bytes());
  EXPECT_STREQ(snapshot->info_text(), png->info_text());
  // The source may change; the snapshot keeps what it shares.
  const Bytes before = saved(png.get());
  ASSERT_TRUE(png->import_file(fx::path("grey.png").c_str(), nullptr));
  // A new import must therefore give the source new buffers; writing into the old ones would
  // change the snapshot too.
  EXPECT_EQ(saved(snapshot.get()), before);
  Released<ImageFileImporterC> copy(static_cast<ImageFileImporterC*>(png->duplicate()));
  ASSERT_NE(copy.get(), nullptr);
  // The source holds a picture at this point, so the emptiness comes from duplicate itself.
  EXPECT_FALSE(copy->is_loaded());
}

}  // namespace
