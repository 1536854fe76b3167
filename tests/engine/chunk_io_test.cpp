/*
 * Checks the chunked document format from both ends. Scripts of save calls produce the bytes, some
 * tests then damage them, and a file reader and a memory reader must give the same answers apart
 * from a few listed differences. A chunk starts with 12 bytes, its id, version and size as
 * little-endian 32-bit values, and the size counts the header and all nested chunks. The codes
 * checked are 0 for success, 1 for the end of a level or of the document, 3 for a call refused in
 * the present state, 5 for a failure that sticks, and 6 for a bad magic.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/io/file_saver.h"
#include "engine/player/document.h"
#include "tests/support/temp_folder.h"
#include "tests/support/vtable_slot.h"

namespace {

constexpr const char* kMagic = kCompositionMagic;
constexpr int kMagicLength = kCompositionMagicLength;

using Bytes = std::vector<uint8_t>;

// A scratch folder per test binary run, removed at exit.
std::string scratch_path(const std::string& name) {
  // Made on first use and shared by later calls. If the folder has no path, names go under
  // /nonexistent, so opening them fails instead of leaving files in the working directory.
  static const test_support::TempFolder folder;
  return folder.path().empty() ? "/nonexistent/" + name : folder.file(name);
}

bool write_file(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may fail only when flushed.
  return std::fclose(f) == 0 && ok;
}

Bytes read_file(const std::string& path) {
  Bytes bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

// Overwrites four existing bytes, lowest first: 28 becomes 1C 00 00 00. The vector does not grow,
// so offset + 4 must lie within it. The tests use it to falsify size fields.
void put_u32(Bytes* bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[offset + size_t(i)] = uint8_t(v >> (8 * i));
}

// Bytes made by the memory writer through a script of save calls.
template <class Script>
Bytes written(Script script) {
  // The script has to end each chunk it begins, since close answers 3 when it finds some still
  // open. The bytes are copied out because the saver ends with this function.
  MemorySaverC saver;
  EXPECT_EQ(saver.open_memory(kMagic, kMagicLength), 0);
  script(saver);
  EXPECT_EQ(saver.close(), 0);
  return Bytes(saver.get_data(), saver.get_data() + saver.get_size());
}

enum class Kind { kFile, kMemory };
const char* kind_name(Kind k) { return k == Kind::kFile ? "file" : "memory"; }

// One reader of either kind over the given bytes; the memory reader reads the
// copy held here, the file reader a scratch file.
struct OpenedReader {
  // Exactly the size of the data, so that the sanitizer sees any read past it.
  std::unique_ptr<uint8_t[]> block;
  // Declared after the block so that it is destroyed before it: a memory reader points into the
  // block for as long as it lives.
  std::unique_ptr<FileLoaderC> loader;
  int open_result = -1;
};

// Gives the same bytes to either kind of reader. The answer of open is stored, not checked,
// because several tests want it to fail.
std::unique_ptr<OpenedReader> open_reader(Kind kind, const Bytes& bytes) {
  static int counter = 0;
  auto r = std::make_unique<OpenedReader>();
  // For empty input this still gives a non-null pointer, so the memory reader meets a block of
  // size 0 and not a null one, which it refuses for a different reason.
  r->block.reset(new uint8_t[bytes.size()]);
  if (!bytes.empty()) std::memcpy(r->block.get(), bytes.data(), bytes.size());
  if (kind == Kind::kFile) {
    std::string path = scratch_path("doc" + std::to_string(counter++) + ".dmo");
    EXPECT_TRUE(write_file(path, bytes));
    r->loader = std::make_unique<FileLoaderC>(nullptr);
    r->open_result = r->loader->open(path.c_str(), kMagic, kMagicLength);
    // The name can go at once: POSIX keeps the contents for as long as the reader has the file
    // open, and no file is left behind if a test stops early.
    unlink(path.c_str());
  } else {
    auto m = std::make_unique<MemoryLoaderC>(nullptr);
    r->open_result = m->open_memory(r->block.get(), int64_t(bytes.size()), kMagic,
                                    kMagicLength);
    // Held through the base class, so the tests reach the memory reader by virtual calls, as load
    // code would.
    r->loader = std::move(m);
  }
  return r;
}

constexpr Kind kKinds[] = {Kind::kFile, Kind::kMemory};

// ---------------------------------------------------------------- scripted table

enum class Op { kOpenChunk, kCloseChunk, kPopChunk, kRead, kReadString, kId, kVersion, kSize,
                kDepth, kState, kU32 };

// One call with the answer expected from it. As -1 in memory_code stands for the file reader's
// answer, -1 itself cannot be an expected memory answer.
struct Step {
  Op op;
  uint32_t arg;  // read size, string capacity or the expected u32 for kU32
  int file_code;
  int memory_code;  // -1: the same as file_code
};

// Runs one step; *fault names anything wrong beyond the answer itself.
int run_step(FileLoaderC& r, const Step& s, std::string* fault) {
  // Each operation answers through one int, so getters and calls share a table. The cast keeps ids
  // and sizes comparable as long as they fit an int.
  switch (s.op) {
    case Op::kOpenChunk: return r.open_chunk();
    case Op::kCloseChunk: return r.close_chunk();
    case Op::kPopChunk: return r.pop_chunk();
    case Op::kRead: {
      // Sixteen spare bytes behind the requested size hold a known value; if one of them changes,
      // the reader wrote too far.
      std::vector<uint8_t> buf(s.arg + 16, 0xAB);
      int code = r.read(buf.data(), s.arg);
      for (size_t i = s.arg; i < buf.size(); ++i)
        if (buf[i] != 0xAB) *fault = "read wrote past its size";
      // A failed read must leave the requested bytes zeroed, so that a caller who ignores the code
      // does not work with leftovers.
      for (size_t i = 0; code != 0 && i < s.arg; ++i)
        if (buf[i] != 0) *fault = "failed read left bytes";
      return code;
    }
    case Op::kReadString: {
      std::vector<char> buf(s.arg + 64, char(0x5A));
      int code = r.read_string(buf.data(), s.arg);
      for (size_t i = s.arg; i < buf.size(); ++i)
        if (buf[i] != char(0x5A)) *fault = "read_string wrote past its capacity";
      // After a failure the buffer must hold an empty string, provided there is room for even the
      // terminator.
      if (code != 0 && s.arg > 0 && buf[0] != 0) *fault = "failed read_string left text";
      return code;
    }
    case Op::kId: return int(r.get_chunk_id());
    case Op::kVersion: return int(r.get_chunk_version());
    case Op::kSize: return int(r.get_chunk_size());
    case Op::kDepth: return r.get_depth();
    case Op::kState: return r.get_state();
    case Op::kU32: {
      uint8_t b[4] = {};
      int code = r.read(b, 4);
      // Put together by shifts, so the result does not depend on the byte order of the machine.
      uint32_t v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      if (code == 0 && v != s.arg) *fault = "read the value " + std::to_string(v);
      return code;
    }
  }
  // Matches no expected code, so an operation added to the list without a case here fails its
  // step.
  return -100;
}

struct TableCase {
  const char* name;
  Bytes bytes;
  int open_code;  // both readers
  std::vector<Step> steps;
};

void put_u16_string(FileSaverC& s, size_t length) {
  // write_string takes a C string; the stored form is built by hand here.
  uint8_t len[2] = {uint8_t(length), uint8_t(length >> 8)};
  // Low byte first: 300 is stored as 2C 01, and 65535 as FF FF. The length must fit in 16 bits, or
  // the stored value would no longer match the text that follows.
  s.write(len, 2);
  std::string text(length, 'x');
  s.write(text.data(), uint32_t(length));
}

// Builds well-formed documents with the writer, then spoils single fields. The first chunk's
// header starts right after the magic, so kMagicLength + 8 is the place of its size field.
std::vector<TableCase> table_cases() {
  std::vector<TableCase> cases;
  Bytes magic_only = written([](FileSaverC&) {});
  Bytes one = written([](FileSaverC& s) {
    s.begin_chunk(0x1000, 1);
    uint32_t v = 7;
    s.write(&v, 4);
    s.end_chunk();
  });
  // What a reader answers once it has met damage: 5 to each of these calls, including get_state.
  // Appending the list to a case proves that the failure sticks and that later reads hand out
  // nothing.
  const std::vector<Step> poisoned = {
      {Op::kState, 0, 5, -1},        {Op::kOpenChunk, 0, 5, -1}, {Op::kCloseChunk, 0, 5, -1},
      {Op::kPopChunk, 0, 5, -1},     {Op::kRead, 1, 5, -1},      {Op::kReadString, 256, 5, -1},
  };
  auto then_poisoned = [&](std::vector<Step> steps) {
    steps.insert(steps.end(), poisoned.begin(), poisoned.end());
    return steps;
  };

  // A document without a single chunk is not an empty success: the file reader answers 5 and the
  // memory reader 2.
  cases.push_back({"magic only", magic_only, 0, {{Op::kOpenChunk, 0, 5, 2}}});
  // Too short to hold the magic, so open itself fails with 6, and the reader then behaves as if it
  // had not been opened, answering 3.
  cases.push_back({"13 bytes", Bytes(magic_only.begin(), magic_only.begin() + 13), 6,
                   {{Op::kOpenChunk, 0, 3, -1}, {Op::kRead, 1, 3, -1}}});
  Bytes wrong = one;
  wrong[3] = 'X';
  cases.push_back({"wrong magic", wrong, 6, {{Op::kOpenChunk, 0, 3, -1}}});

  // A size below the 12 bytes of the header cannot be true, and 0 would let a careless reader
  // stand still for ever. The depth stays 0 because the refused chunk is not entered.
  for (uint32_t size : {0u, 5u, 11u}) {
    Bytes b = one;
    put_u32(&b, kMagicLength + 8, size);
    cases.push_back({size == 0 ? "size 0" : size == 5 ? "size 5" : "size 11", b, 0,
                     then_poisoned({{Op::kOpenChunk, 0, 5, -1}, {Op::kDepth, 0, 0, -1}})});
  }

  // The outer chunk is 12 + 16 = 28 bytes and is followed by a second top-level chunk, so there
  // are real bytes behind the child for a false size to reach.
  Bytes parent = written([](FileSaverC& s) {
    s.begin_chunk(0x2000, 1);
    s.begin_chunk(0x10, 1);
    uint32_t v = 1;
    s.write(&v, 4);
    s.end_chunk();
    s.end_chunk();
    s.begin_chunk(0x3000, 1);
    s.write(&v, 4);
    s.end_chunk();
  });
  // The child claims the parent's remaining bytes plus the next chunk's header.
  Bytes past_parent = parent;
  // The child's header follows the parent's 12 bytes. Its size grows from 16 to 28 and reaches
  // over the next chunk's header; those bytes exist, so only a check against the parent's end can
  // refuse it.
  put_u32(&past_parent, kMagicLength + 12 + 8, 16 + 12);
  cases.push_back({"child past its parent", past_parent, 0,
                   then_poisoned({{Op::kOpenChunk, 0, 0, -1}, {Op::kOpenChunk, 0, 5, -1}})});

  // The chunk has 16 bytes and claims 17, the smallest possible overrun of the data.
  Bytes past_data = one;
  put_u32(&past_data, kMagicLength + 8, 17);
  cases.push_back({"chunk past the data", past_data, 0,
                   then_poisoned({{Op::kOpenChunk, 0, 5, -1}})});

  // The child holds 4 bytes of data. The other 4 are present in the document, as the start of the
  // next chunk, but must not be handed out.
  cases.push_back({"field read past its chunk", parent, 0,
                   then_poisoned({{Op::kOpenChunk, 0, 0, -1},
                                  {Op::kOpenChunk, 0, 0, -1},
                                  {Op::kRead, 8, 5, -1}})});

  // Three chunks with strings of 300, 65535 and 255 characters. The cases reach the later ones by
  // closing the earlier ones unread.
  Bytes strings = written([](FileSaverC& s) {
    s.begin_chunk(0x4000, 1);
    put_u16_string(s, 300);
    s.end_chunk();
    s.begin_chunk(0x4000, 1);
    put_u16_string(s, 65535);
    s.end_chunk();
    s.begin_chunk(0x4000, 1);
    put_u16_string(s, 255);
    s.end_chunk();
  });
  cases.push_back({"string of 300 into 256", strings, 0,
                   then_poisoned({{Op::kOpenChunk, 0, 0, -1}, {Op::kReadString, 256, 5, -1}})});
  // 65535 is the largest stored length and would be -1 if taken as a signed 16-bit number, which
  // would slip under a plain comparison with the capacity.
  cases.push_back({"string of 65535 into 256", strings, 0,
                   then_poisoned({{Op::kOpenChunk, 0, 0, -1},
                                  {Op::kCloseChunk, 0, 0, -1},
                                  {Op::kOpenChunk, 0, 0, -1},
                                  {Op::kReadString, 256, 5, -1}})});
  // 255 characters and the terminator fill 256 exactly. The second read finds the chunk used up,
  // without even the two length bytes, and fails with 5.
  cases.push_back({"string of 255 fits 256", strings, 0,
                   {{Op::kOpenChunk, 0, 0, -1}, {Op::kCloseChunk, 0, 0, -1},
                    {Op::kOpenChunk, 0, 0, -1}, {Op::kCloseChunk, 0, 0, -1},
                    {Op::kOpenChunk, 0, 0, -1}, {Op::kReadString, 256, 0, -1},
                    {Op::kReadString, 256, 5, -1}}});
  // One stored length of 2 asked into a buffer of 2: the terminator needs a third byte.
  Bytes short_text = written([](FileSaverC& s) {
    s.begin_chunk(0x4000, 1);
    s.write_string("ab");
    s.end_chunk();
  });
  cases.push_back({"string without room for its terminator", short_text, 0,
                   {{Op::kOpenChunk, 0, 0, -1}, {Op::kReadString, 2, 5, -1}}});
  // Three bytes hold the two characters and the terminator. Closing the last chunk brings the
  // reader to the end of the document, which sets the state to 1.
  cases.push_back({"string just fits", short_text, 0,
                   {{Op::kOpenChunk, 0, 0, -1}, {Op::kReadString, 3, 0, -1},
                    {Op::kCloseChunk, 0, 0, -1}, {Op::kState, 0, 1, -1}}});

  Bytes skip = written([](FileSaverC& s) {
    s.begin_chunk(0x6000, 1);
    s.begin_chunk(0x6001, 1);
    s.write_string("unread");
    s.end_chunk();
    s.end_chunk();
    s.begin_chunk(0x4000, 2);
    uint32_t v = 0xC0FFEE;
    s.write(&v, 4);
    s.end_chunk();
  });
  // close_chunk jumps to the chunk's end however little was read, nested chunks included. Asking
  // for a child where none is left answers 1 without harm: the chunk can still be closed, and only
  // then is the document at its end.
  cases.push_back({"unknown chunk skipped unread", skip, 0,
                   {{Op::kOpenChunk, 0, 0, -1}, {Op::kId, 0, 0x6000, -1},
                    {Op::kCloseChunk, 0, 0, -1}, {Op::kOpenChunk, 0, 0, -1},
                    {Op::kId, 0, 0x4000, -1}, {Op::kVersion, 0, 2, -1},
                    {Op::kU32, 0xC0FFEE, 0, -1}, {Op::kOpenChunk, 0, 1, -1},
                    {Op::kCloseChunk, 0, 0, -1}, {Op::kState, 0, 1, -1},
                    {Op::kOpenChunk, 0, 1, -1}}});

  // Three levels, with fields placed before nested chunks. The version 0x10001 does not fit in 16
  // bits, so a reader that cut it short would be noticed.
  Bytes nested = written([](FileSaverC& s) {
    uint32_t v = 0x11223344;
    s.begin_chunk(0x2000, 0x10001);
    s.write(&v, 4);
    s.begin_chunk(0x100, 3);
    s.write_string("layer");
    s.begin_chunk(0x7, 9);
    s.end_chunk();
    s.end_chunk();
    s.end_chunk();
  });
  // get_chunk_size leaves out the chunk's own header but counts those of its children: 4 for the
  // field, 12 for the child's header, 2 + 5 for "layer" and 12 for the empty innermost chunk make
  // 35. That chunk has no data, so reading a byte from it is damage, not an end.
  cases.push_back({"nested chunks", nested, 0,
                   {{Op::kDepth, 0, 0, -1},         {Op::kId, 0, 0, -1},
                    {Op::kOpenChunk, 0, 0, -1},     {Op::kId, 0, 0x2000, -1},
                    {Op::kVersion, 0, 0x10001, -1}, {Op::kSize, 0, 4 + 12 + 7 + 12, -1},
                    {Op::kDepth, 0, 1, -1},         {Op::kU32, 0x11223344, 0, -1},
                    {Op::kOpenChunk, 0, 0, -1},     {Op::kId, 0, 0x100, -1},
                    {Op::kVersion, 0, 3, -1},       {Op::kSize, 0, 7 + 12, -1},
                    {Op::kDepth, 0, 2, -1},         {Op::kReadString, 256, 0, -1},
                    {Op::kOpenChunk, 0, 0, -1},     {Op::kId, 0, 7, -1},
                    {Op::kVersion, 0, 9, -1},       {Op::kSize, 0, 0, -1},
                    {Op::kDepth, 0, 3, -1},         {Op::kOpenChunk, 0, 1, -1},
                    {Op::kRead, 1, 5, -1},          {Op::kState, 0, 5, -1}}});
  // Unlike close_chunk, pop_chunk leaves the state at 0 even behind the last chunk. The end is
  // then noticed only by the next open_chunk, where the two readers differ.
  cases.push_back({"pop leaves the chunk without ending the document", nested, 0,
                   {{Op::kOpenChunk, 0, 0, -1}, {Op::kPopChunk, 0, 0, -1},
                    {Op::kDepth, 0, 0, -1}, {Op::kState, 0, 0, -1},
                    // The block clamps the seek to size - 1, where it sees the end.
                    {Op::kOpenChunk, 0, 5, 2}}});
  // These refusals do not stick: the state is still 0 after four of them.
  cases.push_back({"nothing open", nested, 0,
                   {{Op::kCloseChunk, 0, 3, -1}, {Op::kPopChunk, 0, 3, -1},
                    {Op::kRead, 4, 3, -1}, {Op::kReadString, 256, 3, -1},
                    {Op::kState, 0, 0, -1}}});
  return cases;
}

TEST(ChunkReader, TableOnBothReaders) {
  for (const TableCase& c : table_cases()) {
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(c.name) + " / " + kind_name(kind));
      auto r = open_reader(kind, c.bytes);
      // The steps assume this result, so a wrong one ends the test instead of causing a row of
      // follow-on failures.
      ASSERT_EQ(r->open_result, c.open_code);
      for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        std::string fault;
        int got = run_step(*r->loader, s, &fault);
        // The separate memory answer applies only to the memory reader, and only where a step
        // states one.
        int want = kind == Kind::kMemory && s.memory_code != -1 ? s.memory_code : s.file_code;
        EXPECT_EQ(got, want) << "step " << i;
        EXPECT_EQ(fault, "") << "step " << i;
      }
    }
  }
}

// ---------------------------------------------------------------- schema walk

// A composition-shaped container of three levels with strings and fields.
void write_fixture(FileSaverC& s) {
  // Written straight from memory, so the fields have the format's byte order only on a
  // little-endian machine.
  auto u32 = [&](uint32_t v) { s.write(&v, 4); };
  // The fixture has four top-level chunks; the prefix test relies on that number. This first one
  // takes 12 + 8 + 13 + 38 = 71 bytes, where 13 is the file name with its length and 38 the nested
  // 0x10 chunk.
  s.begin_chunk(0x1000, 0x10001);
  u32(0);
  u32(5);
  s.write_string("picture.png");
  s.begin_chunk(0x10, 1);
  u32(64);
  s.begin_chunk(0x11, 1);
  s.write_string("rgba");
  u32(0xFFFFFFFF);
  s.end_chunk();
  s.end_chunk();
  s.end_chunk();

  s.begin_chunk(0x6000, 1);  // unknown at the top: skipped
  s.begin_chunk(0x6001, 1);
  u32(9);
  s.end_chunk();
  s.end_chunk();

  s.begin_chunk(0x2000, 1);
  u32(120);
  s.begin_chunk(0x20, 1);
  s.write_string("layer one");
  s.begin_chunk(0x21, 1);
  u32(3);
  // An empty string is stored as two zero length bytes and must appear in the trace as a name
  // without text.
  s.write_string("");
  s.end_chunk();
  // Placed between two known chunks, so a walk that stopped at an unknown id would lose the second
  // effect.
  s.begin_chunk(0x99, 4);  // unknown in a layer: skipped
  u32(1);
  s.end_chunk();
  s.begin_chunk(0x21, 1);
  u32(4);
  s.write_string("second effect");
  s.end_chunk();
  s.end_chunk();
  s.end_chunk();

  s.begin_chunk(0x4000, 1);
  s.write_string("music.mp3");
  s.end_chunk();
}

// Counts every call so that a walk that would not end fails instead.
struct Walk {
  // Only borrowed; the reader has to outlive the walk.
  FileLoaderC& r;
  int calls = 0;
  int limit;
  std::vector<std::string> trace;

  // Counts first, then compares: with a limit of 1000 the call numbered 1001 is refused. The -99
  // that callers return is not a reader code, so it marks a walk that ran out of calls.
  bool spent() { return ++calls > limit; }
  int open_chunk() { return spent() ? -99 : r.open_chunk(); }
  int close_chunk() { return spent() ? -99 : r.close_chunk(); }
  int u32(const char* what) {
    uint8_t b[4];
    if (spent()) return -99;
    int code = r.read(b, 4);
    // Only successful fields are recorded, which makes the trace of a damaged document comparable
    // with the start of the full one.
    if (code == 0)
      trace.push_back(std::string(what) + "=" +
                      std::to_string(uint32_t(b[0]) | uint32_t(b[1]) << 8 |
                                     uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24));
    return code;
  }
  int text(const char* what) {
    // Takes strings of up to 255 characters; longer ones make read_string fail.
    char buf[256];
    if (spent()) return -99;
    int code = r.read_string(buf, sizeof buf);
    if (code == 0) trace.push_back(std::string(what) + "=" + buf);
    return code;
  }

  // The load pattern: children while open_chunk answers 0, fields of known
  // IDs, anything else closed unread; 1 is success.
  template <class Body>
  int chunks(Body body) {
    // An answer of 0 or 1 from the body goes on to the next chunk; other codes end the loop and
    // pass up through the levels. The final 1 of open_chunk becomes 0 here, so callers see 1 only
    // as a reader's answer.
    int code;
    while ((code = open_chunk()) == 0) {
      int inner = body(r.get_chunk_id());
      if (inner == -99) return inner;
      // The chunk is closed before the body's result is looked at, so what the body left unread is
      // skipped. A failure of the close itself is not returned here: it sticks, and the next
      // open_chunk answers it.
      int closed = close_chunk();
      if (inner != 0 && inner != 1) return inner;
      if (closed == -99) return closed;
    }
    return code == 1 ? 0 : code;
  }

  // A non-zero code stops at once, so no field is read after a failed one.
  int effect() {
    if (int c = u32("effect")) return c;
    return text("name");
  }
  int layer() {
    if (int c = text("layer")) return c;
    // Other ids answer 0 without reading, which makes chunks close them unread. The 0x99 chunk of
    // the fixture takes this way.
    return chunks([&](uint32_t id) { return id == 0x21 ? effect() : 0; });
  }
  int format() {
    if (int c = text("format")) return c;
    return u32("mask");
  }
  int document() {
    return chunks([&](uint32_t id) -> int {
      int c;
      switch (id) {
        case 0x1000:
          // The result goes through c because the || chain only gives true or false; it stops at
          // the first failing field.
          if ((c = u32("class0")) || (c = u32("class1")) || (c = text("file"))) return c;
          return chunks([&](uint32_t inner) -> int {
            if (inner != 0x10) return 0;
            if (int d = u32("width")) return d;
            return chunks([&](uint32_t leaf) { return leaf == 0x11 ? format() : 0; });
          });
        case 0x2000:
          if ((c = u32("length"))) return c;
          return chunks([&](uint32_t inner) { return inner == 0x20 ? layer() : 0; });
        case 0x4000: return text("music");
        default: return 0;
      }
    });
  }
};

// The values 9 and 1 from the skipped chunks 0x6001 and 0x99 are missing on purpose; seeing them
// here would mean a skipped chunk was read.
const std::vector<std::string> kFixtureTrace = {
    "class0=0", "class1=5", "file=picture.png", "width=64", "format=rgba", "mask=4294967295",
    "length=120", "layer=layer one", "effect=3", "name=", "effect=4", "name=second effect",
    "music=music.mp3"};

struct WalkResult {
  int code;
  int calls;
  std::vector<std::string> trace;
};

WalkResult walk(Kind kind, const Bytes& bytes, int limit) {
  auto r = open_reader(kind, bytes);
  // A failed open returns its own code with no calls and an empty trace, so it counts as a failed
  // walk.
  if (r->open_result != 0) return {r->open_result, 0, {}};
  Walk w{*r->loader, 0, limit, {}};
  int code = w.document();
  return {code, w.calls, w.trace};
}

// Top-level chunk boundaries of the fixture, by an independent scan.
std::vector<size_t> top_boundaries(const Bytes& b) {
  std::vector<size_t> ends;
  size_t at = kMagicLength;
  while (at + 12 <= b.size()) {
    at += size_t(b[at + 8]) | size_t(b[at + 9]) << 8 | size_t(b[at + 10]) << 16 |
          size_t(b[at + 11]) << 24;
    ends.push_back(at);
  }
  return ends;
}

TEST(ChunkReader, WalksWhatTheWriterWrote) {
  Bytes bytes = written(write_fixture);
  for (Kind kind : kKinds) {
    SCOPED_TRACE(kind_name(kind));
    WalkResult w = walk(kind, bytes, 1000);
    EXPECT_EQ(w.code, 0);
    EXPECT_EQ(w.trace, kFixtureTrace);
  }
}

// Cuts the document after each possible number of bytes, from none to all. Only a cut right behind
// a top-level chunk may load; a cut anywhere else must give a real failure.
TEST(ChunkReader, EveryPrefixEitherLoadsAtABoundaryOrFails) {
  Bytes bytes = written(write_fixture);
  std::vector<size_t> ends = top_boundaries(bytes);
  ASSERT_EQ(ends.size(), 4u);
  ASSERT_EQ(ends.back(), bytes.size());
  for (Kind kind : kKinds) {
    for (size_t n = 0; n <= bytes.size(); ++n) {
      SCOPED_TRACE(std::string(kind_name(kind)) + " prefix " + std::to_string(n));
      Bytes prefix(bytes.begin(), bytes.begin() + long(n));
      WalkResult w = walk(kind, prefix, 1000);
      bool at_end = false;
      for (size_t e : ends)
        if (n == e || (kind == Kind::kMemory && n == e + 1)) at_end = true;
      if (at_end) {
        EXPECT_EQ(w.code, 0);
        // What was read is the start of the full walk.
        ASSERT_LE(w.trace.size(), kFixtureTrace.size());
        // This form of std::equal does not check the length of the second range, hence the
        // assertion on the sizes before it.
        EXPECT_TRUE(std::equal(w.trace.begin(), w.trace.end(), kFixtureTrace.begin()));
      } else {
        // Success, a plain end passed off as a result, and a walk out of calls are ruled out one
        // by one, so a wrong code is told apart in the output.
        EXPECT_NE(w.code, 0);
        EXPECT_NE(w.code, 1);
        EXPECT_NE(w.code, -99);
      }
    }
  }
}

// Only the ending of the walk is checked, not its code: a changed letter in a string, for
// instance, still loads. Replacing a size byte with 0x00 or 0xFF gives sizes that are far too
// small or too large.
TEST(ChunkReader, EveryCorruptByteEndsTheWalk) {
  Bytes bytes = written(write_fixture);
  // Every successful open_chunk consumes a header, so no walk needs more calls.
  const int limit = int(bytes.size()) * 4;
  for (Kind kind : kKinds) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
        Bytes bad = bytes;
        bad[i] = value;
        WalkResult w = walk(kind, bad, limit);
        EXPECT_NE(w.code, -99) << kind_name(kind) << " byte " << i << " = " << int(value);
      }
    }
  }
}

// ---------------------------------------------------------------- reader details

TEST(ChunkReader, OpenRefusals) {
  // One reader goes through all the failed opens and then opens a real file, which shows that a
  // refusal does not use it up.
  FileLoaderC r(nullptr);
  EXPECT_EQ(r.open(scratch_path("absent.dmo").c_str(), kMagic, kMagicLength), 3);
  EXPECT_EQ(r.open(scratch_path("").c_str(), kMagic, kMagicLength), 3);  // a folder
  // A FIFO with no writer is refused at once instead of waiting for one.
  const std::string fifo = scratch_path("pipe.dmo");
  // A plain read-only open of a FIFO blocks until somebody opens it for writing, so a reader that
  // did not guard against this would hang the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(r.open(fifo.c_str(), kMagic, kMagicLength), 3);
  unlink(fifo.c_str());
  EXPECT_EQ(r.open_chunk(), 3);
  EXPECT_EQ(r.tell(), 0);

  std::string path = scratch_path("twice.dmo");
  Bytes bytes = written(write_fixture);
  ASSERT_TRUE(write_file(path, bytes));
  ASSERT_EQ(r.open(path.c_str(), kMagic, kMagicLength), 0);
  // The refused second open must not disturb the first one: size and position are still those of
  // the open file, just behind the magic.
  EXPECT_EQ(r.open(path.c_str(), kMagic, kMagicLength), 3);
  EXPECT_EQ(r.get_file_size(), int64_t(bytes.size()));
  EXPECT_EQ(r.tell(), kMagicLength);
  EXPECT_EQ(r.close(), 0);
  EXPECT_EQ(r.open_chunk(), 3);
  unlink(path.c_str());

  MemoryLoaderC m(nullptr);
  EXPECT_EQ(m.open_memory(nullptr, 10, kMagic, kMagicLength), 3);
  EXPECT_EQ(m.open_memory(bytes.data(), -1, kMagic, kMagicLength), 3);
  ASSERT_EQ(m.open_memory(bytes.data(), int64_t(bytes.size()), kMagic, kMagicLength), 0);
  EXPECT_EQ(m.open_memory(bytes.data(), int64_t(bytes.size()), kMagic, kMagicLength), 3);
  // Size and position describe a file, so the memory reader answers 0 to both even while it is
  // open.
  EXPECT_EQ(m.get_file_size(), 0);
  EXPECT_EQ(m.tell(), 0);
  EXPECT_EQ(m.close(), 0);
  EXPECT_EQ(m.open_chunk(), 3);
}

// Patches pair the address of a pointer with an index, and messages are kept in order of arrival.
// Indexes outside the lists, 2 and -1 here, answer null or -1 instead of reading past the end.
TEST(ChunkReader, PatchesAndMessages) {
  MemoryLoaderC r(nullptr);
  FileHandleC* a = nullptr;
  FileHandleC* b = nullptr;
  EXPECT_EQ(r.get_patch_count(), 0);
  r.add_patch(&a, 3);
  r.add_patch(&b, -1);
  std::string text = "- Load File: gone";
  r.add_message(text.c_str());
  text[0] = '?';  // the reader keeps its own copy
  // A null message still takes a place in the list and is read back as an empty string.
  r.add_message(nullptr);
  EXPECT_EQ(r.get_registry(), nullptr);

  struct {
    int i;
    FileHandleC** address;
    int index;
    const char* message;
  } rows[] = {
      {0, &a, 3, "- Load File: gone"}, {1, &b, -1, ""}, {2, nullptr, -1, nullptr},
      {-1, nullptr, -1, nullptr},
  };
  EXPECT_EQ(r.get_patch_count(), 2);
  EXPECT_EQ(r.get_message_count(), 2);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.i);
    EXPECT_EQ(r.get_patch_address(row.i), row.address);
    EXPECT_EQ(r.get_patch_index(row.i), row.index);
    if (row.message)
      EXPECT_STREQ(r.get_message(row.i), row.message);
    else
      EXPECT_EQ(r.get_message(row.i), nullptr);
  }
}

// Nothing is read between open and close, yet the position moves from behind the header to the
// chunk's end, as computed by the independent scan.
TEST(ChunkReader, TellFollowsTheFile) {
  Bytes bytes = written(write_fixture);
  auto r = open_reader(Kind::kFile, bytes);
  ASSERT_EQ(r->open_result, 0);
  ASSERT_EQ(r->loader->open_chunk(), 0);
  EXPECT_EQ(r->loader->tell(), kMagicLength + 12);
  ASSERT_EQ(r->loader->close_chunk(), 0);
  EXPECT_EQ(r->loader->tell(), int64_t(top_boundaries(bytes)[0]));
}

// Reads that straddle the file reader's window, fill it, or bypass it.
TEST(ChunkReader, LargeChunksInPiecesAndWhole) {
  std::vector<uint8_t> pattern(300000);
  // i * 131 alone repeats after 256 bytes; the shifted term changes each 512 bytes, so a block
  // taken from the wrong place does not pass for the right one.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 131 + (i >> 9));
  Bytes bytes = written([&](FileSaverC& s) {
    s.begin_chunk(1, 1);
    s.write(pattern.data(), uint32_t(pattern.size()));
    s.end_chunk();
    s.begin_chunk(2, 1);  // skipped after a partial read
    s.write(pattern.data(), 70000);
    s.end_chunk();
    s.begin_chunk(3, 1);
    // One byte in front shifts the large read that follows, so it starts after a small read in the
    // same chunk.
    s.write("x", 1);
    s.write(pattern.data(), uint32_t(pattern.size()));
    s.end_chunk();
  });
  for (Kind kind : kKinds) {
    SCOPED_TRACE(kind_name(kind));
    auto r = open_reader(kind, bytes);
    FileLoaderC& l = *r->loader;
    std::vector<uint8_t> got(pattern.size());
    ASSERT_EQ(l.open_chunk(), 0);
    for (size_t at = 0; at < got.size();) {
      // An odd piece size keeps the reads from lining up with a buffer of round size. 73 pieces of
      // 4093 leave a last one of 1211 bytes.
      uint32_t n = uint32_t(std::min<size_t>(4093, got.size() - at));
      ASSERT_EQ(l.read(got.data() + at, n), 0) << at;
      at += n;
    }
    EXPECT_EQ(got, pattern);
    ASSERT_EQ(l.close_chunk(), 0);
    ASSERT_EQ(l.open_chunk(), 0);
    uint8_t few[10];
    ASSERT_EQ(l.read(few, sizeof few), 0);
    // 10 of 70000 bytes were read, so the close has to skip 69990.
    ASSERT_EQ(l.close_chunk(), 0);
    ASSERT_EQ(l.open_chunk(), 0);
    EXPECT_EQ(l.get_chunk_id(), 3u);
    ASSERT_EQ(l.read(few, 1), 0);
    // Cleared because the buffer still holds the same pattern from the first chunk, which would
    // hide a read that wrote nothing.
    std::fill(got.begin(), got.end(), 0);
    ASSERT_EQ(l.read(got.data(), uint32_t(got.size())), 0);
    EXPECT_EQ(got, pattern);
    EXPECT_EQ(l.close_chunk(), 0);
    EXPECT_EQ(l.get_state(), 1);
  }
}

// A view hands out the bytes in place and moves on as a read would; bytes
// outside the chunk, a failed reader or bytes not in memory give null and
// leave the position where it was.
TEST(ChunkReader, ViewsBytesInPlaceOrNotAtAll) {
  std::vector<uint8_t> pattern(300000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 7 + (i >> 8));
  Bytes bytes = written([&](FileSaverC& s) {
    s.begin_chunk(1, 1);
    s.write(pattern.data(), 16);
    s.end_chunk();
    s.begin_chunk(2, 1);
    s.write(pattern.data(), uint32_t(pattern.size()));
    s.end_chunk();
  });
  {
    auto r = open_reader(Kind::kMemory, bytes);
    FileLoaderC& l = *r->loader;
    EXPECT_EQ(l.view(1), nullptr);  // no chunk open
    ASSERT_EQ(l.open_chunk(), 0);
    EXPECT_EQ(l.view(17), nullptr);  // past the chunk
    // The refused view of 17 bytes must not have moved the reader, so this one starts at the first
    // data byte, behind the magic and one header.
    const uint8_t* first = l.view(10);
    ASSERT_NE(first, nullptr);
    // Comparing addresses, not contents, proves that no copy was made.
    EXPECT_EQ(first, r->block.get() + kMagicLength + 12);
    EXPECT_EQ(std::memcmp(first, pattern.data(), 10), 0);
    uint8_t rest[6];
    // The ten viewed bytes count as read, so these are the last six of the chunk's 16.
    ASSERT_EQ(l.read(rest, sizeof rest), 0);
    EXPECT_EQ(std::memcmp(rest, pattern.data() + 10, sizeof rest), 0);
    ASSERT_EQ(l.close_chunk(), 0);
    ASSERT_EQ(l.open_chunk(), 0);
    const uint8_t* whole = l.view(uint32_t(pattern.size()));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(std::memcmp(whole, pattern.data(), pattern.size()), 0);
    EXPECT_EQ(l.close_chunk(), 0);
    EXPECT_EQ(l.get_state(), 1);
    // Closing the last chunk set the state to 1, and then even a view of no bytes is refused.
    EXPECT_EQ(l.view(0), nullptr);  // the state is set
  }
  {
    // The file reader's window holds the small chunk, not the large one.
    auto r = open_reader(Kind::kFile, bytes);
    FileLoaderC& l = *r->loader;
    ASSERT_EQ(l.open_chunk(), 0);
    const uint8_t* first = l.view(16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, pattern.data(), 16), 0);
    ASSERT_EQ(l.close_chunk(), 0);
    ASSERT_EQ(l.open_chunk(), 0);
    // Too large to be in memory at once. The null must leave the position alone, which the full
    // read of the same chunk below confirms.
    EXPECT_EQ(l.view(uint32_t(pattern.size())), nullptr);
    std::vector<uint8_t> got(pattern.size());
    ASSERT_EQ(l.read(got.data(), uint32_t(got.size())), 0);
    EXPECT_EQ(got, pattern);
  }
}

// peek_chunk against the usual steps: a chunk inside a parent chunk, then
// (unless the case says not) a chunk after the parent, so that leaving the
// child does not end the document. Where peek_chunk answers, the usual
// steps succeed on the same chunk and pass_chunk leaves the reader where
// they leave it; where it does not, nothing has moved.
TEST(ChunkReader, PeeksAWholeChunkExactlyWhereTheUsualStepsTakeIt) {
  auto header = [](Bytes* out, uint32_t id, uint32_t version, uint32_t size) {
    for (uint32_t v : {id, version, size})
      for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
  };
  // The number of data bytes and the size written in the header are separate, so a case can state
  // a false size. Eight bytes of data make a true size of 20.
  auto child = [&](uint32_t id, uint32_t version, uint32_t data_size, uint32_t stated_size) {
    Bytes b;
    header(&b, id, version, stated_size);
    for (uint32_t i = 0; i < data_size; ++i) b.push_back(uint8_t(i * 13 + 1));
    return b;
  };
  struct Case {
    const char* what;
    Bytes inner;
    bool trailer;
    bool peeked_from_memory;
  } cases[] = {
      {"usual", child(5, 1, 8, 20), true, true},
      {"no data", child(5, 1, 0, 12), true, true},
      {"another id", child(6, 1, 8, 20), true, false},
      {"another version", child(5, 2, 8, 20), true, false},
      {"size below the header", child(5, 1, 8, 4), true, false},
      {"past its parent", child(5, 1, 8, 21), true, false},
      {"header cut short", Bytes{5, 0, 0, 0, 1, 0}, true, false},
      {"ends the document", child(5, 1, 8, 20), false, false},
      // Past the file reader's window: only the memory reader has it at hand.
      {"larger than a window", child(5, 1, 70000, 70012), true, true},
  };
  for (const Case& c : cases) {
    Bytes bytes(kMagic, kMagic + kMagicLength);
    // Uses the bytes really present, not the size the child states; a child that claims 21 of its
    // 20 bytes therefore reaches one past its parent.
    header(&bytes, 1, 1, uint32_t(12 + c.inner.size()));
    bytes.insert(bytes.end(), c.inner.begin(), c.inner.end());
    if (c.trailer) header(&bytes, 9, 1, 12);
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(c.what) + " / " + kind_name(kind));
      auto quick = open_reader(kind, bytes);
      // Two readers on the same bytes: one takes the short way with peek_chunk and pass_chunk, the
      // other the usual calls, and they are compared afterwards.
      auto usual = open_reader(kind, bytes);
      ASSERT_EQ(quick->loader->open_chunk(), 0);
      ASSERT_EQ(usual->loader->open_chunk(), 0);
      FileLoaderC& q = *quick->loader;
      FileLoaderC& u = *usual->loader;
      uint32_t size = 0;
      const uint8_t* data = q.peek_chunk(5, 1, &size);
      // The memory reader must answer exactly as the table says. The file reader depends on what
      // its window holds, so it is only required to answer for small chunks.
      if (kind == Kind::kMemory) {
        EXPECT_EQ(data != nullptr, c.peeked_from_memory);
      } else if (c.peeked_from_memory && c.inner.size() < 1000) {
        EXPECT_NE(data, nullptr);
      }
      if (data) {
        ASSERT_EQ(u.open_chunk(), 0);
        EXPECT_EQ(u.get_chunk_id(), 5u);
        EXPECT_EQ(u.get_chunk_version(), 1u);
        // The size given by peek_chunk is that of the data alone, without the header.
        ASSERT_EQ(u.get_chunk_size(), size);
        Bytes want(size);
        ASSERT_EQ(u.read(want.data(), size), 0);
        EXPECT_EQ(Bytes(data, data + size), want);
        ASSERT_EQ(u.close_chunk(), 0);
        q.pass_chunk(size);
      }
      // Both readers now answer alike: the parent's end, then the trailer.
      EXPECT_EQ(q.get_state(), u.get_state());
      EXPECT_EQ(q.get_depth(), u.get_depth());
      EXPECT_EQ(q.tell(), u.tell());
      if (!data) continue;
      // The child was the last thing in the parent, so the parent is at its end, and this must not
      // count as the end of the document: the trailer still opens.
      EXPECT_EQ(q.open_chunk(), 1);
      EXPECT_EQ(u.open_chunk(), 1);
      ASSERT_EQ(q.close_chunk(), 0);
      ASSERT_EQ(u.close_chunk(), 0);
      ASSERT_EQ(q.open_chunk(), 0);
      ASSERT_EQ(u.open_chunk(), 0);
      EXPECT_EQ(q.get_chunk_id(), 9u);
      EXPECT_EQ(u.get_chunk_id(), 9u);
    }
  }
}

// ---------------------------------------------------------------- writer

TEST(ChunkWriter, HeadersHoldTheirExactSize) {
  // A chunk's size is known only when it ends, after its children, so the expected bytes are
  // written out by hand to check the sizes put into the headers. The null string outside any chunk
  // is stored as an empty one.
  Bytes got = written([](FileSaverC& s) {
    EXPECT_EQ(s.begin_chunk(1, 2), 0);
    uint32_t v = 0xA1B2C3D4;
    EXPECT_EQ(s.write(&v, 4), 0);
    EXPECT_EQ(s.begin_chunk(0x10, 0x10001), 0);
    EXPECT_EQ(s.write_string("ab"), 0);
    EXPECT_EQ(s.end_chunk(), 0);
    EXPECT_EQ(s.begin_chunk(0x11, 0), 0);
    EXPECT_EQ(s.end_chunk(), 0);
    EXPECT_EQ(s.end_chunk(), 0);
    EXPECT_EQ(s.write_string(nullptr), 0);
  });
  Bytes want(kMagic, kMagic + kMagicLength);
  const uint8_t rest[] = {
      1, 0, 0, 0, 2, 0, 0, 0, 44, 0, 0, 0,                  // outer: 12 + 4 + 16 + 12
      0xD4, 0xC3, 0xB2, 0xA1,                               // field
      0x10, 0, 0, 0, 1, 0, 1, 0, 16, 0, 0, 0, 2, 0, 'a', 'b',  // string chunk
      0x11, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0,               // empty chunk
      0, 0,                                                 // empty string at the top
  };
  want.insert(want.end(), rest, rest + sizeof rest);
  EXPECT_EQ(got, want);
}

TEST(ChunkWriter, FileAndMemoryWritersAgree) {
  std::string path = scratch_path("written.dmo");
  FileSaverC file;
  ASSERT_EQ(file.open(path.c_str(), kMagic, kMagicLength), 0);
  // The refused second open must leave the first file usable, as the comparison of the finished
  // bytes shows.
  EXPECT_EQ(file.open(path.c_str(), kMagic, kMagicLength), 3);
  write_fixture(file);
  ASSERT_EQ(file.close(), 0);
  Bytes from_file = read_file(path);
  unlink(path.c_str());
  EXPECT_EQ(from_file, written(write_fixture));
}

TEST(ChunkWriter, Refusals) {
  MemorySaverC s;
  // Calls before opening answer 3 and do not stick, since the same writer opens normally
  // afterwards.
  EXPECT_EQ(s.begin_chunk(1, 1), 3);
  EXPECT_EQ(s.write("x", 1), 3);
  EXPECT_EQ(s.write_string("x"), 3);
  EXPECT_EQ(s.end_chunk(), 3);
  EXPECT_EQ(s.close(), 3);
  ASSERT_EQ(s.open_memory(kMagic, kMagicLength), 0);
  EXPECT_EQ(s.open_memory(kMagic, kMagicLength), 3);
  EXPECT_EQ(s.end_chunk(), 3);  // nothing open
  EXPECT_EQ(s.get_size(), uint64_t(kMagicLength));

  std::string longest(65535, 'y');
  // 65535 is the longest length the two length bytes can state; together with them the string adds
  // 65537 bytes.
  EXPECT_EQ(s.write_string(longest.c_str()), 0);
  EXPECT_EQ(s.get_size(), uint64_t(kMagicLength + 2 + 65535));
  std::string too_long(65536, 'z');
  EXPECT_EQ(s.write_string(too_long.c_str()), 5);
  // The length is checked before anything goes out, so no length field without its text is left in
  // the data.
  EXPECT_EQ(s.get_size(), uint64_t(kMagicLength + 2 + 65535));  // nothing of it written
  EXPECT_EQ(s.write("x", 1), 5);  // the failure sticks
  // Repeats the earlier failure, so a caller who checks only close still learns of it.
  EXPECT_EQ(s.close(), 5);

  FileSaverC f;
  EXPECT_EQ(f.open(scratch_path("no/such/folder.dmo").c_str(), kMagic, kMagicLength), 3);
  EXPECT_EQ(f.write("x", 1), 3);
}

TEST(ChunkWriter, CloseEndsOpenChunksAndSaysSo) {
  MemorySaverC s;
  ASSERT_EQ(s.open_memory(kMagic, kMagicLength), 0);
  s.begin_chunk(0x1000, 1);
  s.begin_chunk(0x10, 1);
  s.write_string("kept");
  // The code 3 reports the two chunks left open, but the data stays usable: both sizes are filled
  // in, and the outer chunk holds the inner header of 12 and the string of 2 + 4 bytes.
  EXPECT_EQ(s.close(), 3);
  Bytes bytes(s.get_data(), s.get_data() + s.get_size());
  auto r = open_reader(Kind::kMemory, bytes);
  ASSERT_EQ(r->loader->open_chunk(), 0);
  EXPECT_EQ(r->loader->get_chunk_size(), 12u + 6u);
  ASSERT_EQ(r->loader->open_chunk(), 0);
  char text[256];
  EXPECT_EQ(r->loader->read_string(text, sizeof text), 0);
  EXPECT_STREQ(text, "kept");
}

TEST(ChunkWriter, FullDeviceFailsAtTheLatestOnClose) {
  FileSaverC s;
  // On Linux this device opens normally and fails each write for lack of space.
  ASSERT_EQ(s.open("/dev/full", kMagic, kMagicLength), 0);
  write_fixture(s);
  std::string big(200000, 'b');
  s.begin_chunk(0x1000, 1);
  int wrote = s.write(big.data(), uint32_t(big.size()));
  // Either answer is allowed, as it depends on how much the writer has buffered so far. Only the
  // result of close is certain.
  EXPECT_TRUE(wrote == 0 || wrote == 5);
  int ended = s.end_chunk();
  EXPECT_TRUE(ended == 0 || ended == 5);
  EXPECT_EQ(s.close(), 5);
}

// Only the magic is waiting to be written here, so the error can surface as late as the final
// flush, and close must not swallow it.
TEST(ChunkWriter, FullDeviceSmallWriteFailsOnClose) {
  FileSaverC s;
  ASSERT_EQ(s.open("/dev/full", kMagic, kMagicLength), 0);
  EXPECT_EQ(s.close(), 5);
}

// Every load and save operation, also those of plug-in modules, calls the
// reader and writer through their table slots; a virtual destructor takes
// the first two.
TEST(Slots, ReaderAndWriterOperationsAtTheirPlaces) {
  // The numbers are positions in the virtual table. Overrides keep the slot of the base class, and
  // functions new in a derived class follow its last one: open_memory is 24 for the reader and 8
  // for the writer. Inserting or reordering a virtual function moves those behind it and breaks
  // modules built against the old order.
  const SlotRow rows[] = {
      SLOT(FileLoaderC, open, 2), SLOT(FileLoaderC, close, 3), SLOT(FileLoaderC, open_chunk, 4),
      SLOT(FileLoaderC, get_chunk_id, 5), SLOT(FileLoaderC, get_chunk_version, 6),
      SLOT(FileLoaderC, get_chunk_size, 7), SLOT(FileLoaderC, get_depth, 8),
      SLOT(FileLoaderC, pop_chunk, 9), SLOT(FileLoaderC, close_chunk, 10),
      SLOT(FileLoaderC, read, 11), SLOT(FileLoaderC, read_string, 12),
      SLOT(FileLoaderC, get_state, 13), SLOT(FileLoaderC, add_patch, 14),
      SLOT(FileLoaderC, get_patch_count, 15), SLOT(FileLoaderC, get_patch_address, 16),
      SLOT(FileLoaderC, get_patch_index, 17), SLOT(FileLoaderC, get_registry, 18),
      SLOT(FileLoaderC, get_message_count, 19), SLOT(FileLoaderC, get_message, 20),
      SLOT(FileLoaderC, add_message, 21), SLOT(FileLoaderC, get_file_size, 22),
      SLOT(FileLoaderC, tell, 23),
      SLOT(MemoryLoaderC, open_memory, 24), SLOT(MemoryLoaderC, open_chunk, 4),
      // Three operations no save code calls (destructor, open, close), then
      // the four every save uses.
      SLOT(FileSaverC, open, 2), SLOT(FileSaverC, close, 3), SLOT(FileSaverC, begin_chunk, 4),
      SLOT(FileSaverC, end_chunk, 5), SLOT(FileSaverC, write, 6),
      SLOT(FileSaverC, write_string, 7),
      SLOT(MemorySaverC, begin_chunk, 4), SLOT(MemorySaverC, write_string, 7),
      SLOT(MemorySaverC, open_memory, 8), SLOT(MemorySaverC, get_data, 9),
      SLOT(MemorySaverC, get_size, 10),
  };
  expect_slots(rows);
}

}  // namespace
