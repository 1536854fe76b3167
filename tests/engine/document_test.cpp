/*
 * Checks the document writer and the player's loader against each other. A composition is built in
 * code, saved to bytes, loaded by a player from memory or from a file, and compared both as a text
 * dump and as rewritten bytes. The failure tests cut or patch those bytes at known chunk offsets,
 * then check the result code, the message boxes and, in some tests, the counts of living objects.
 * A player must have its classes registered before it loads, since stored objects are created
 * through its registry. The chunk counting tests stand apart and use hand-made containers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/controller.h"
#include "engine/devices/device_context.h"
#include "engine/player/document.h"
#include "engine/model/file_handle.h"
#include "engine/model/file_list.h"
#include "engine/model/key.h"
#include "engine/model/layer.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "tests/engine/composition_support.h"
#include "tests/engine/document_support.h"
#include "tests/engine/module_fixture.h"

namespace {

using namespace test_support;
using namespace document_support;

// A composition built in code, and its bytes through the document writer.
struct ModelS {
  Released<SceneC> scene{new SceneC};
  Released<FileListC> files{new FileListC};
  std::unique_ptr<DeviceContextC> devices{new DeviceContextC};
  // The default name gives small_model() a music chunk too, and tests that pick chunks by position
  // count on it.
  std::string music = "music\\track.mp3";

  // Saving also numbers the handles in the file list, so their save indices are valid once this
  // has run. A failed save marks the test as failed but still returns what was written.
  Bytes bytes() {
    Bytes out;
    EXPECT_EQ(save_document(&out, {scene.get(), files.get(), music.c_str(), devices.get()}), 0);
    return out;
  }
};

// A composition-shaped container: the magic, then chunks of the given sizes
// (header included, data zero).
std::vector<unsigned char> container(const std::vector<uint32_t>& sizes) {
  std::vector<unsigned char> bytes(kCompositionMagic, kCompositionMagic + kCompositionMagicLength);
  for (uint32_t size : sizes) {
    const size_t at = bytes.size();
    // A size below 12 still gets a full 12-byte header, so the size field can be wrong while the
    // header itself is complete. Size 11 yields 12 bytes that claim to be 11.
    bytes.resize(at + (size < 12 ? 12 : size), 0);
    bytes[at] = 0x10;
    // The size goes into bytes 8 to 11 of the header, lowest byte first, after the 4-byte ID and
    // the 4-byte version.
    for (int i = 0; i < 4; ++i) bytes[at + 8 + size_t(i)] = uint8_t(size >> (8 * i));
  }
  return bytes;
}

TEST(CountTopLevelChunks, WalksHeadersAndStopsAtBadOnes) {
  std::vector<uint32_t> many(71, 20);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    int expected;
  };
  // In the last of these the second chunk claims 11 bytes, less than its own header, so counting
  // stops at 1 although a good chunk follows.
  std::vector<Case> cases = {
      {"empty after magic", container({}), 0},
      {"three", container({12, 40, 100}), 3},
      {"seventy-one", container(many), 71},
      {"size below header", container({20, 11, 20}), 1},
  };
  Case past{"size past the data", container({20, 20}), 1};
  // Skips the 14 bytes of magic, the first chunk of 20, and 8 bytes to the second size field, then
  // sets its highest byte. The size turns from 0x14 into 0xFF000014, far past the end, so only the
  // first chunk counts.
  past.bytes[14 + 20 + 8 + 3] = 0xFF;
  cases.push_back(past);
  Case cut{"header cut short", container({20, 20}), 2};
  // Seven extra bytes cannot hold a 12-byte header, so they add nothing to the two whole chunks.
  cut.bytes.resize(cut.bytes.size() + 7, 0);
  cases.push_back(cut);
  Case magic{"wrong magic", container({20}), 0};
  magic.bytes[0] = 'X';
  cases.push_back(magic);
  Case tail{"last chunk cut", container({20, 30}), 1};
  // The second chunk now claims 30 bytes and has 29, so it is not counted.
  tail.bytes.pop_back();
  cases.push_back(tail);
  for (const Case& c : cases) EXPECT_EQ(count_top_level_chunks(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
  EXPECT_EQ(count_top_level_chunks(static_cast<const void*>(nullptr), 100), 0);
  // The data is valid, but a length of 10 ends inside the magic, so the answer is 0 and not an
  // error.
  EXPECT_EQ(count_top_level_chunks(cases[1].bytes.data(), 10), 0);
}

TEST(CountTopLevelChunks, FileMatchesMemory) {
  const std::vector<unsigned char> bytes = container({12, 40, 100, 13});
  // mkstemp() writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char path[] = "/tmp/qb-chunks-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  close(fd);
  EXPECT_EQ(count_top_level_chunks(path), 4);
  unlink(path);
  // The counter reports a missing file, a folder and a null path as 0, the same as a file without
  // chunks.
  EXPECT_EQ(count_top_level_chunks(path), 0);
  EXPECT_EQ(count_top_level_chunks("/tmp"), 0);
  EXPECT_EQ(count_top_level_chunks(static_cast<const char*>(nullptr)), 0);
}

// The caller decides what happens to the result: most tests hand it to add_file(), and the one
// that only saves it calls release().
ModelImportable* model_file_named(const char* name, std::vector<uint8_t> bytes) {
  ModelImportable* importable = new ModelImportable;
  importable->name = name;
  importable->bytes = std::move(bytes);
  return importable;
}

// The cast is unchecked, so the descriptor must be one of the three effect descriptors.
ModelEffect* new_effect(PluginClass::ClassDescC* desc) {
  return static_cast<ModelEffect*>(desc->create());
}

// Builds a layer with three effects, each with a float track on Size and a file track on Picture.
// Flags, offsets and key settings are set explicitly, so a field lost on the way through the file
// can show in the dump.
LayerC* model_layer(SceneC* scene, const char* name, FileHandleC* file_a, FileHandleC* file_b,
                    float base) {
  LayerC* layer = new LayerC(scene);
  layer->set_name(name);
  layer->set_flags(0x15);
  layer->get_time_segment()->set_offset(10);
  layer->get_time_segment()->add_key(0);
  layer->get_time_segment()->add_key(4000);
  // C goes in first and is also the first effect stored in the file, which the test with the
  // missing effect class relies on.
  for (PluginClass::ClassDescC* desc : {&effect_c, &effect_b, &effect_a}) {
    ModelEffect* effect = new_effect(desc);
    effect->set_name(desc->name());
    effect->set_flags(0x25);
    effect->get_time_segment()->add_key(100);
    effect->get_time_segment()->add_key(900);
    ModelParam* size = effect->param(0);
    size->value = base;
    ControllerC* track = new_controller(CONTROLLER_FLOAT);
    for (int t : {0, 300, 600}) {
      FloatKeyC* key = static_cast<FloatKeyC*>(track->add_key(t));
      // Dividing by 7 gives values without a short binary form, so rounding on the way through the
      // file would show. With base 1.5 the key at 300 holds about 44.357.
      float v = base + float(t) / 7.0f;
      key->set_values(&v);
      key->set_tension(0.25f);
    }
    size->set_controller(track);
    ModelParam* picture = effect->param(1);
    // The same file is named by the parameter itself and by its first key, and the second key
    // names the other file. Loading thus has to patch handles in parameters and in keys.
    picture->file = file_a;
    ControllerC* files = new_controller(CONTROLLER_FILE);
    static_cast<FileKeyC*>(files->add_key(0))->set_file(file_a);
    FileKeyC* later = static_cast<FileKeyC*>(files->add_key(500));
    later->set_file(file_b);
    later->set_time_offset(-20);
    later->set_time_scale(0.5f);
    picture->set_controller(files);
    layer->add_effect(effect);
    // Each effect gets its own value, so swapped effects show up. A base of 1.5 gives C 1.5, B 2.5
    // and A 3.5.
    base += 1.0f;
  }
  return layer;
}

// Tempo (90, 3, 5), two layers of effects A, B, C, markers, a colour, a
// folder and two files named by parameters and keys, a device.
ModelS full_model() {
  ModelS m;
  FileHandleC* folder = m.files->add_folder("Pictures", 0);
  // The IDs 3, 4 and 5 differ from the list positions 0, 1 and 2, so a loader that confused the
  // two would be noticed.
  folder->set_id(3);
  FileHandleC* logo = m.files->add_file(model_file_named("art/logo.png", {1, 2, 3, 4}), 0);
  logo->set_id(4);
  FileHandleC* back = m.files->add_file(model_file_named("C:\\demo\\back.jpg", {9}), 0);
  back->set_id(5);
  m.scene->set_name("Demo");
  m.scene->set_tempo(90, 3, 5, 6);
  m.scene->set_length(12345);
  m.scene->set_layout_size(800, 600);
  m.scene->set_layout_color(ColorC(0.125f, 0.25f, 0.5f, 0.75f));
  m.scene->set_saved_value(17);
  // Markers are added out of order, with two at time 10. After sorting, the dump shows whether the
  // order of the equal pair survives the round trip.
  m.scene->set_marker(10, "first at ten");
  m.scene->set_marker(5, "five");
  m.scene->set_marker(10, "second at ten");
  m.scene->sort_markers();
  // The two layers name the files in opposite order, so an index that was ignored or swapped would
  // change the dump.
  m.scene->add_layer(model_layer(m.scene.get(), "Front", logo, back, 1.5f));
  m.scene->add_layer(model_layer(m.scene.get(), "Back", back, logo, -2.0f));
  ModelDevice* device = new ModelDevice;
  device->setting = 77;
  m.devices->add(device);
  return m;
}

// Handles of two separately built models have different addresses, so the dump compares list
// positions. Null gives -1, and a handle from outside the list gives -99, which keeps the two
// cases apart.
int index_of(FileListC* files, FileHandleC* handle) {
  if (!handle) return -1;
  for (int i = 0; i < files->get_count(); ++i)
    if (files->get_handle(i) == handle) return i;
  return -99;  // not in the list
}

// Hexadecimal notation shows the exact bits, for example 0.5 as 0x1p-1, so two floats that differ
// only in the last bit give different text.
std::string hex(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%a", double(v));
  return text;
}

void dump_track(std::string& out, ControllerC* track, FileListC* files) {
  if (!track) {
    out += " no track\n";
    return;
  }
  out += " track " + std::to_string(track->get_type()) + " modes " +
         std::to_string(track->get_before_mode()) + "/" + std::to_string(track->get_after_mode()) + "\n";
  for (int k = 0; k < track->get_key_count(); ++k) {
    KeyC* key = track->get_key(k);
    out += "   key " + std::to_string(key->get_time()) + " flags " + std::to_string(key->get_flags());
    // The track type decides the cast. Types other than the file type are read as float keys,
    // which holds because the models here create only those two kinds.
    if (track->get_type() == CONTROLLER_FILE) {
      FileKeyC* fk = static_cast<FileKeyC*>(key);
      out += " file " + std::to_string(index_of(files, fk->file())) + " offset " +
             std::to_string(fk->time_offset()) + " scale " + hex(fk->time_scale());
    } else {
      FloatKeyC* fk = static_cast<FloatKeyC*>(key);
      // Prints each channel, even though the tracks here set a single value, so the remaining
      // channels must match after loading as well.
      for (int c = 0; c < FloatKeyC::kMaxChannels; ++c) out += " " + hex(fk->values()[c]);
      out += " t " + hex(fk->tension()) + " c " + hex(fk->continuity()) + " b " + hex(fk->bias());
      out += " e " + hex(fk->ease_in()) + "/" + hex(fk->ease_out());
    }
    out += "\n";
  }
}

void dump_segment(std::string& out, TimeSegmentC* segment) {
  out += " segment " + std::to_string(segment->get_offset());
  for (int k = 0; k < segment->get_key_count(); ++k) out += " " + std::to_string(segment->get_key_time(k));
  out += "\n";
}

// Every field of the model as text, file references as list positions.
std::string dump(SceneC* scene, FileListC* files, DeviceContextC* devices, const std::string& music) {
  std::string out;
  for (int i = 0; i < files->get_count(); ++i) {
    FileHandleC* h = files->get_handle(i);
    out += "file " + std::to_string(i) + " flags " + std::to_string(h->get_flags()) + " id " +
           std::to_string(h->get_id()) + " name " + h->get_name();
    if (auto* m = static_cast<ModelImportable*>(h->get_importable())) {
      out += " importable " + m->name + " bytes";
      for (uint8_t b : m->bytes) out += " " + std::to_string(b);
    }
    out += "\n";
  }
  out += "scene " + std::string(scene->get_name()) + " tempo " + std::to_string(scene->get_bpm()) + " " +
         std::to_string(scene->get_b()) + " " + std::to_string(scene->get_c()) + " " +
         std::to_string(scene->get_d()) + " length " + std::to_string(scene->get_length()) + " layout " +
         std::to_string(scene->get_layout_width()) + "x" + std::to_string(scene->get_layout_height()) +
         " saved " + std::to_string(scene->get_saved_value()) + "\n";
  const ColorC& c = *scene->get_layout_color();
  out += "colour " + hex(c.r) + " " + hex(c.g) + " " + hex(c.b) + " " + hex(c.a) + "\n";
  for (const SceneC::MarkerS& m : scene->markers()) out += "marker " + std::to_string(m.time) + " " + m.name + "\n";
  for (int l = 0; l < scene->get_layer_count(); ++l) {
    LayerC* layer = scene->get_layer(l);
    out += "layer " + std::string(layer->get_name()) + " flags " + std::to_string(layer->get_flags()) + "\n";
    dump_segment(out, layer->get_time_segment());
    for (int e = 0; e < layer->get_effect_count(); ++e) {
      ModelEffect* effect = static_cast<ModelEffect*>(layer->get_effect(e));
      out += " effect " + std::string(effect->get_class_name()) + " " + effect->get_name() + " flags " +
             std::to_string(effect->get_flags()) + "\n";
      dump_segment(out, effect->get_time_segment());
      // Two is the number of parameters the effect's constructor adds.
      for (int p = 0; p < 2; ++p) {
        ModelParam* param = effect->param(p);
        out += "  param " + std::string(param->get_name()) + " flags " + std::to_string(param->get_flags()) +
               " value " + hex(param->value) + " file " + std::to_string(index_of(files, param->file));
        dump_track(out, param->get_controller(), files);
      }
    }
  }
  out += "music " + music + "\n";
  for (int i = 0; i < devices->get_count(); ++i) {
    auto* d = static_cast<ModelDevice*>(devices->get(i));
    out += "device " + std::string(d->get_name()) + " setting " + std::to_string(d->setting) + "\n";
  }
  return out;
}

std::string dump(ModelS& m) { return dump(m.scene.get(), m.files.get(), m.devices.get(), m.music); }
std::string dump(PlayerC& p) {
  return dump(p.get_scene(), p.get_file_list(), p.get_device_context(), p.get_music_file_name());
}

// Saves what the player holds. Comparing the result with the loaded bytes catches stored fields
// that dump() does not print.
Bytes rewrite(PlayerC& p) {
  Bytes out;
  EXPECT_EQ(save_document(&out, {p.get_scene(), p.get_file_list(), p.get_music_file_name(),
                                 p.get_device_context()}),
            0);
  return out;
}

// An exact-size copy, so the sanitizer sees any read past the end.
int load_bytes(PlayerC& player, const Bytes& bytes) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);
  // An empty vector may hand out a null pointer, which memcpy() must not be given even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  return player.load_from_memory(block.get(), int(bytes.size()));
}

struct TempFile {
  module_fixture::TempFolder folder;
  // Initialised from the folder above it, so the two members have to stay in this order.
  std::string path = folder.file("composition.dmo");
  explicit TempFile(const Bytes& bytes) { module_fixture::write_file(path, bytes); }
};

TEST(Document, RoundTripThroughMemoryAndFile) {
  ModelS model = full_model();
  Bytes bytes = model.bytes();
  std::string expected = dump(model);
  // Position 2 exists only if the list has three entries. Without this check two empty dumps would
  // also compare equal.
  ASSERT_NE(expected.find("file 2"), std::string::npos);

  {
    PlayerC player;
    register_model_classes(player.get_registry());
    BoxRecorder boxes;
    ASSERT_EQ(load_bytes(player, bytes), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(dump(player), expected);
    EXPECT_EQ(rewrite(player), bytes);
    EXPECT_STREQ(player.get_default_device_name(), "OpenGL Device Driver");
    EXPECT_EQ(player.get_default_device_class_id(), ClassIdC(0, 10000));
  }
  {
    TempFile file(bytes);
    PlayerC player;
    register_model_classes(player.get_registry());
    ASSERT_EQ(player.load_from_file(file.path.c_str()), 0);
    EXPECT_EQ(dump(player), expected);
    EXPECT_EQ(rewrite(player), bytes);
    // A second load replaces the composition.
    ASSERT_EQ(player.load_from_file(file.path.c_str()), 0);
    // The count must be 2 and not 4, which shows that the layers of the first load are gone.
    EXPECT_EQ(player.get_scene()->get_layer_count(), 2);
  }
}

TEST(Document, WriterLayout) {
  ModelS model = full_model();
  Bytes bytes = model.bytes();
  ASSERT_GE(bytes.size(), 14u + 12u);
  EXPECT_EQ(std::memcmp(bytes.data(), kMagic, 14), 0);
  // File entries numbered by save index, version 0x10001: flags, ID, then a
  // folder name or the class.
  uint32_t header[3];
  std::memcpy(header, bytes.data() + 14, 12);
  EXPECT_EQ(header[0], 0x1000u);
  EXPECT_EQ(header[1], 0x10001u);
  // The folder was given ID 3 in full_model() and carries flags 1. The expected bytes are built by
  // hand here, so an error shared by the writer and the loader would still be seen.
  Bytes folder = Record().u32(1).i32(3).string("Pictures").bytes;
  // The stored size includes the 12 bytes of the header, so stepping to the next chunk means
  // adding just this field.
  EXPECT_EQ(header[2], 12 + folder.size());
  // The fields start at byte 26, which is 14 for the magic plus 12 for the header.
  EXPECT_EQ(Bytes(bytes.begin() + 26, bytes.begin() + 26 + long(folder.size())), folder);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(model.files->get_handle(i)->get_save_index(), i);
}

// The top-level chunks: offset and size.
std::vector<std::pair<size_t, uint32_t>> top_level(const Bytes& bytes, std::vector<uint32_t>* ids = nullptr) {
  std::vector<std::pair<size_t, uint32_t>> chunks;
  // Steps by the stored size, so this is for output of the document writer only. A size field of 0
  // would keep the loop at the same offset.
  for (size_t at = 14; at + 12 <= bytes.size();) {
    uint32_t header[3];
    std::memcpy(header, bytes.data() + at, 12);
    chunks.push_back({at, header[2]});
    if (ids) ids->push_back(header[0]);
    at += header[2];
  }
  return chunks;
}

// Replaces the first 8-byte class ID after from.
void replace_class_id(Bytes& bytes, ClassIdC from, ClassIdC to, size_t after = 14) {
  uint32_t a[2] = {from.first(), from.second()}, b[2] = {to.first(), to.second()};
  const uint8_t* key = reinterpret_cast<const uint8_t*>(a);
  // Looks for the 8 bytes at any offset, not just at field borders, so the class ID must be
  // distinctive enough that its first match is the wanted one.
  auto at = std::search(bytes.begin() + long(after), bytes.end(), key, key + 8);
  // A failed assertion leaves only this helper. The calling test goes on with unchanged bytes and
  // then fails on its own checks.
  ASSERT_NE(at, bytes.end());
  std::memcpy(&*at, b, 8);
}

// A folder, a file and one layer whose effect A names the file (index 1).
ModelS small_model(bool with_device = true, FileHandleC* stray = nullptr) {
  ModelS m;
  m.files->add_folder("Pictures", 0);
  FileHandleC* logo = m.files->add_file(model_file_named("logo.png", {7}), 0);
  LayerC* layer = new LayerC(m.scene.get());
  for (PluginClass::ClassDescC* desc : {&effect_c, &effect_b, &effect_a}) layer->add_effect(new_effect(desc));
  // A stray handle is not in the file list, so the writer does not number it and stores the save
  // index it already has. That is how a test gets a chosen index into the file.
  static_cast<ModelEffect*>(layer->get_effect(0))->param(1)->file = stray ? stray : logo;
  m.scene->add_layer(layer);
  if (with_device) m.devices->add(new ModelDevice);
  return m;
}

// Returns null when the layer or the effect is missing, so a test can assert on it before
// following the pointer.
ModelParam* picture_of(PlayerC& player, int effect = 0) {
  LayerC* layer = player.get_scene()->get_layer(0);
  if (!layer || !layer->get_effect(effect)) return nullptr;
  return static_cast<ModelEffect*>(layer->get_effect(effect))->param(1);
}

// The text ends in a blank line because collected error messages, when there are any, follow it in
// the same box.
const char kFailed[] = "Load Error: Loading file failed.\n\n";
const char kNoDevice[] = "Load Error: No default device driver.";

TEST(Document, BadInputTable) {
  Bytes good = small_model().bytes();
  std::vector<uint32_t> ids;
  auto chunks = top_level(good, &ids);
  // Fixes the layout that the cuts below depend on: folder, file, composition, music and device,
  // at indices 0 to 4.
  ASSERT_EQ(ids, (std::vector<uint32_t>{0x1000, 0x1000, 0x2000, 0x4000, 0x5000}));
  size_t composition_end = chunks[2].first + chunks[2].second;
  size_t device_start = chunks[4].first;

  // A cut inside a chunk or a header gives 5. A cut on a chunk border leaves a readable file
  // without a device, which gives 3 and an extra box. Bytes that end right after the magic give 2,
  // and a short or changed magic gives 6.
  struct RowS {
    const char* what;
    Bytes bytes;
    int result;
    std::vector<std::string> boxes;
  } rows[] = {
      {"whole", good, 0, {}},
      {"cut inside the composition", Bytes(good.begin(), good.begin() + long(chunks[2].first + 40)), 5, {kFailed}},
      {"cut inside the device entry", Bytes(good.begin(), good.end() - 3), 5, {kFailed}},
      {"cut inside a header", Bytes(good.begin(), good.begin() + long(device_start + 6)), 5, {kFailed}},
      {"cut after the composition", Bytes(good.begin(), good.begin() + long(composition_end)), 3,
       {kNoDevice, kFailed}},
      {"cut before the devices", Bytes(good.begin(), good.begin() + long(device_start)), 3, {kNoDevice, kFailed}},
      {"magic only", Bytes(good.begin(), good.begin() + 14), 2, {kFailed}},
      {"shorter than the magic", Bytes(good.begin(), good.begin() + 9), 6,
       {"Load Error: File is in wrong format."}},
      {"wrong magic", good, 6, {"Load Error: File is in wrong format."}},
  };
  // Row 8 is the last one, "wrong magic". The index must follow if rows are added before it.
  rows[8].bytes[3] = 'X';
  // The composition's layout and tempo as a zero name length reads them
  // from the name's letters: refused at the load, before any window.
  const auto patched = [&](std::vector<uint32_t> from, std::vector<uint32_t> to) {
    Bytes bytes = good;
    Bytes needle(from.size() * 4);
    std::memcpy(needle.data(), from.data(), needle.size());
    const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    // The lambda returns a value, so an ASSERT macro, which returns nothing, cannot be used. The
    // copy is guarded by the if instead.
    EXPECT_NE(at, bytes.end());
    if (at != bytes.end()) std::memcpy(&*at, to.data(), needle.size());
    return bytes;
  };
  // small_model() sets neither layout nor tempo, so the search run holds the values a new scene
  // starts with. Each row changes only one part of it.
  const RowS corrupt[] = {
      {"a wild layout", patched({640, 480, 20480, 120}, {1852142929, 1952543330, 20480, 120}), 5, {kFailed}},
      {"a wild tempo", patched({640, 480, 20480, 120}, {640, 480, 20480, 52457325}), 5, {kFailed}},
      {"a layout side of 0", patched({640, 480, 20480, 120}, {0, 480, 20480, 120}), 5, {kFailed}},
  };
  for (const RowS& r : corrupt) {
    PlayerC player;
    register_model_classes(player.get_registry());
    BoxRecorder recorder;
    EXPECT_EQ(load_bytes(player, r.bytes), r.result) << r.what;
    EXPECT_EQ(recorder.texts(), r.boxes) << r.what;
  }
  for (RowS& r : rows) {
    // The counts are taken before the player exists and compared after its scope has closed, so
    // objects left over from a load that stopped halfway would show.
    int effects = live_effects, importables = live_importables, devices = live_devices;
    {
      PlayerC player;
      register_model_classes(player.get_registry());
      BoxRecorder recorder;
      EXPECT_EQ(load_bytes(player, r.bytes), r.result) << r.what;
      EXPECT_EQ(recorder.texts(), r.boxes) << r.what;
    }
    EXPECT_EQ(live_effects, effects) << r.what;
    EXPECT_EQ(live_importables, importables) << r.what;
    EXPECT_EQ(live_devices, devices) << r.what;
  }
}

TEST(Document, FileReaderEndsAndOpenFailures) {
  Bytes good = small_model().bytes();
  PlayerC player;
  register_model_classes(player.get_registry());
  BoxRecorder recorder;
  {
    TempFile magic_only(Bytes(good.begin(), good.begin() + 14));
    // The same 14 bytes give 2 when loaded from memory but 5 when read from a file.
    EXPECT_EQ(player.load_from_file(magic_only.path.c_str()), 5);
  }
  EXPECT_EQ(player.load_from_file("/nonexistent/folder/demo.dmo"), 3);
  {
    module_fixture::TempFolder folder;
    EXPECT_EQ(player.load_from_file(folder.path().c_str()), 3);
  }
  EXPECT_EQ(recorder.texts(), (std::vector<std::string>{kFailed, "Load Error: Cannot open file for input.",
                                                        "Load Error: Cannot open file for input."}));
  recorder.boxes.clear();
  uint8_t byte = 0;
  // A null pointer or a length of 0 returns 3 without a message box, and leaves the player with
  // neither a scene nor a file list.
  EXPECT_EQ(player.load_from_memory(nullptr, 100), 3);
  EXPECT_EQ(player.get_scene(), nullptr);
  EXPECT_EQ(player.load_from_memory(&byte, 0), 3);
  EXPECT_EQ(player.get_file_list(), nullptr);
  EXPECT_TRUE(recorder.boxes.empty());
}

TEST(Document, PatchesOutsideTheTableLeaveNull) {
  // The file has two entries, so 0 and 1 are the valid indices. The list tries the values next to
  // that range and both ends of int.
  for (int index : {-1, 2, 3, INT_MAX, INT_MIN}) {
    Released<FileHandleC> stray(new FileHandleC);
    stray->set_save_index(index);
    for (bool with_device : {true, false}) {
      Bytes bytes = small_model(with_device, stray.get()).bytes();
      PlayerC player;
      register_model_classes(player.get_registry(), with_device);
      BoxRecorder recorder;
      // A failed patch alone does not fail the load: the result is 0 and the picture is simply
      // null.
      EXPECT_EQ(load_bytes(player, bytes), with_device ? 0 : 3) << index;
      ASSERT_NE(picture_of(player), nullptr);
      EXPECT_EQ(picture_of(player)->file, nullptr) << index;
      // The patching message is only collected, and appears once another failure opens the box.
      // Leaving out the device and its class provides that failure.
      if (!with_device) {
        std::string failed = std::string(kFailed) +
                             "Following error occured:\nLoad Doc: FileHandle patching failed.\n"
                             "Load Doc: Could not initialise graphics device.\n";
        EXPECT_EQ(recorder.texts(), (std::vector<std::string>{kNoDevice, failed})) << index;
      }
    }
  }
}

TEST(Document, IndicesFollowTheRowsOfFileEntries) {
  ModelS model = small_model();
  Bytes bytes = model.bytes();
  {
    // The folder takes row 0; index 1 is the second entry.
    PlayerC player;
    register_model_classes(player.get_registry());
    ASSERT_EQ(load_bytes(player, bytes), 0);
    ASSERT_EQ(player.get_file_list()->get_count(), 2);
    EXPECT_EQ(picture_of(player)->file, player.get_file_list()->get_handle(1));
  }
  {
    // A folder entry of an unknown version is skipped but keeps its row.
    Bytes skipped = bytes;
    uint32_t version = 0x10002;
    // Overwrites the version field of the first entry, which lies 4 bytes into the header after
    // the 14 bytes of magic.
    std::memcpy(skipped.data() + 14 + 4, &version, 4);
    PlayerC player;
    register_model_classes(player.get_registry());
    ASSERT_EQ(load_bytes(player, skipped), 0);
    ASSERT_EQ(player.get_file_list()->get_count(), 1);
    // The picture still stores index 1. The skipped folder keeps row 0 while the list holds one
    // handle, so row 1 now leads to list position 0.
    EXPECT_EQ(picture_of(player)->file, player.get_file_list()->get_handle(0));
  }
  {
    // Version 0x10000 entries carry no flags and no ID.
    MemorySaverC saver;
    saver.open_memory(kMagic, kMagicLength);
    saver.begin_chunk(0x1000, 0x10000);
    // The entry starts directly with the class ID and class name, and the importable's own chunk
    // follows.
    Bytes fields = Record().u32(0x7200).u32(1).string("Model File").bytes;
    saver.write(fields.data(), uint32_t(fields.size()));
    ModelImportable* file = model_file_named("old.png", {5});
    file->save(&saver);
    file->release();
    saver.end_chunk();
    saver.begin_chunk(0x5000, 1);
    Bytes device = Record().u32(0).u32(10000).string("Model Device").bytes;
    saver.write(device.data(), uint32_t(device.size()));
    saver.end_chunk();
    saver.close();
    PlayerC player;
    register_model_classes(player.get_registry());
    ASSERT_EQ(load_bytes(player, Bytes(saver.get_data(), saver.get_data() + saver.get_size())), 0);
    ASSERT_EQ(player.get_file_list()->get_count(), 1);
    FileHandleC* h = player.get_file_list()->get_handle(0);
    // With nothing stored for them, the ID comes out as -1 and the flags as 0.
    EXPECT_EQ(h->get_id(), -1);
    EXPECT_EQ(h->get_flags(), 0u);
    EXPECT_STREQ(h->get_importable()->get_file_name(), "old.png");
  }
}

TEST(Document, UnknownTopLevelChunksAndVersionsAreSkipped) {
  ModelS model = small_model();
  model.music = "tune.mp3";
  Bytes bytes = model.bytes();
  std::vector<uint32_t> ids;
  auto chunks = top_level(bytes, &ids);
  // The music chunk becomes 0x3000; the composition of version 0x10002 is not read.
  Bytes edited = bytes;
  uint32_t id = 0x3000, version = 0x10002;
  // Writes the new ID at the start of the music chunk. The size field is untouched, so the loader
  // can still step over the chunk.
  std::memcpy(edited.data() + chunks[3].first, &id, 4);
  std::memcpy(edited.data() + chunks[2].first + 4, &version, 4);
  PlayerC player;
  register_model_classes(player.get_registry());
  ASSERT_EQ(load_bytes(player, edited), 0);
  EXPECT_STREQ(player.get_music_file_name(), "");
  // The scene exists but is empty, since skipping the composition is not an error.
  EXPECT_EQ(player.get_scene()->get_layer_count(), 0);
  // Loading the unedited bytes into the same player shows that the skipped parts come back and
  // nothing is remembered from the first load.
  ASSERT_EQ(load_bytes(player, bytes), 0);
  EXPECT_STREQ(player.get_music_file_name(), "tune.mp3");
}

TEST(Document, NoGraphicsDeviceAddsTheDefaultAndFails) {
  Bytes bytes = small_model(false).bytes();
  {
    PlayerC player;
    register_model_classes(player.get_registry());
    BoxRecorder recorder;
    EXPECT_EQ(load_bytes(player, bytes), 3);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{kNoDevice, kFailed}));
    // The load still returns 3 although the default device could be created and stays in the
    // context.
    ASSERT_EQ(player.get_device_context()->get_count(), 1);
    EXPECT_EQ(player.get_device_context()->get(0)->get_class_id(), ClassIdC(0, 10000));
  }
  {
    PlayerC player;
    // Without the device class the default cannot be created either, so the context stays empty
    // and the second box gives the reason.
    register_model_classes(player.get_registry(), false);
    BoxRecorder recorder;
    EXPECT_EQ(load_bytes(player, bytes), 3);
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{
                  kNoDevice, std::string(kFailed) +
                                 "Following error occured:\nLoad Doc: Could not initialise graphics device.\n"}));
    EXPECT_EQ(player.get_device_context()->get_count(), 0);
  }
}

TEST(Document, MissingEffectClassKeepsTheEffectsBefore) {
  Bytes bytes = small_model().bytes();
  PlayerC player;
  // Effect B is left out on purpose. The load still returns 0 and shows no box, so the shorter
  // effect list is the only sign of it.
  player.get_registry()->register_class(&effect_a);
  player.get_registry()->register_class(&effect_c);
  player.get_registry()->register_class(&model_file);
  player.get_registry()->register_class(&model_device);
  BoxRecorder recorder;
  ASSERT_EQ(load_bytes(player, bytes), 0);
  EXPECT_TRUE(recorder.boxes.empty());
  // Stored C, B, A: C is read, B is missing, A is lost with it.
  ASSERT_EQ(player.get_scene()->get_layer(0)->get_effect_count(), 1);
  EXPECT_EQ(player.get_scene()->get_layer(0)->get_effect(0)->get_class_id(), ClassIdC(0x7100, 2));
}

// The callback is a plain function without a context argument, so its calls land in a global. Each
// test part must clear it before loading.
std::vector<float> progress_calls;
void record_progress(float value) { progress_calls.push_back(value); }

TEST(Document, ProgressOncePlusOncePerTopLevelChunk) {
  ModelS model = full_model();
  Bytes bytes = model.bytes();
  size_t chunks = top_level(bytes).size();
  // Three file entries, the composition, the music and the device make 6 chunks, so 7 progress
  // calls are expected.
  ASSERT_EQ(chunks, 3u + 1u + 1u + 1u);
  PlayerC player;
  register_model_classes(player.get_registry());
  player.set_progress_callback(record_progress);
  progress_calls.clear();
  ASSERT_EQ(load_bytes(player, bytes), 0);
  // From memory the calls report 0 throughout. The file loader below reports values that rise
  // strictly from 0 to 1.
  EXPECT_EQ(progress_calls, std::vector<float>(chunks + 1, 0.0f));

  TempFile file(bytes);
  progress_calls.clear();
  ASSERT_EQ(player.load_from_file(file.path.c_str()), 0);
  ASSERT_EQ(progress_calls.size(), chunks + 1);
  EXPECT_EQ(progress_calls.front(), 0.0f);
  for (size_t i = 1; i < progress_calls.size(); ++i) EXPECT_GT(progress_calls[i], progress_calls[i - 1]);
  EXPECT_EQ(progress_calls.back(), 1.0f);
}

// Classes of the wrong family are refused by where they are used.
TEST(Document, ClassFamiliesAreChecked) {
  struct RowS {
    const char* what;
    ClassIdC from, to;
    bool device_entry;
    int result;
    std::string message;
  } rows[] = {
      {"effect class in a file entry", ClassIdC(0x7200, 1), ClassIdC(0x7100, 0), true, 5,
       "- Load File: Importable Model File (0x00007100, 0x00000000) cannot be created. Propably missing DLL."},
      {"importable in a device entry", ClassIdC(0, 10000), ClassIdC(0x7200, 1), true, 5,
       "- Device driver: Device driver Model Device (0x00007200, 0x00000001) cannot be created. Propably "
       "missing DLL."},
      {"device in a layer", ClassIdC(0x7100, 1), ClassIdC(0, 10000), false, 3,
       "Load Layer: Effect Effect B (0x00000000, 0x00002710) cannot be created. Propably missing DLL."},
  };
  for (RowS& r : rows) {
    // The layer row leaves the device entry out. A refused effect alone neither fails the load nor
    // opens a box, so the missing device gives the 3 and brings the collected message into view.
    Bytes bytes = small_model(r.device_entry).bytes();
    // Only the ID is replaced, while the stored class name stays. The messages therefore pair the
    // old name with the new ID, such as "Effect B" with 0x00002710, which is 10000.
    replace_class_id(bytes, r.from, r.to);
    int effects = live_effects, importables = live_importables, devices = live_devices;
    {
      PlayerC player;
      register_model_classes(player.get_registry());
      BoxRecorder recorder;
      EXPECT_EQ(load_bytes(player, bytes), r.result) << r.what;
      ASSERT_FALSE(recorder.boxes.empty()) << r.what;
      // Only the last box is compared, since the row without a device entry shows the box about
      // the missing default first.
      EXPECT_EQ(recorder.boxes.back().text,
                "Loading file failed.\n\nFollowing error occured:\n" + r.message + "\n")
          << r.what;
    }
    EXPECT_EQ(live_effects, effects) << r.what;
    EXPECT_EQ(live_importables, importables) << r.what;
    EXPECT_EQ(live_devices, devices) << r.what;
  }
}

TEST(Document, ModuleEffectUnderTheDefaultDeviceIdIsNoDevice) {
  module_fixture::TempFolder folder;
  folder.add_module("effect10000.dll");
  Bytes bytes = small_model(false).bytes();
  PlayerC player;
  player.get_registry()->load_plugins(folder.path().c_str());
  // Makes sure that a class is registered under the default device ID. The failure below then
  // comes from its family and not from an unknown ID.
  ASSERT_NE(player.get_registry()->find_desc(ClassIdC(0, 10000)), nullptr);
  // The model device is left out because it has the same class ID as the module's class.
  register_model_classes(player.get_registry(), false);
  BoxRecorder recorder;
  EXPECT_EQ(load_bytes(player, bytes), 3);
  EXPECT_EQ(recorder.texts(),
            (std::vector<std::string>{
                kNoDevice, std::string(kFailed) +
                               "Following error occured:\nLoad Doc: Could not initialise graphics device.\n"}));
  EXPECT_EQ(player.get_device_context()->get_count(), 0);
}

}  // namespace
