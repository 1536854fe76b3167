// Binary shader files: golden bytes written by hand, their round trips,
// and the malformed files that must give null without reading past the data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/shader_file.h"
#include "tests/scenegraph/core/live_object_test.h"
#include "tests/scenegraph/scene/scene_classes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Little-endian int32 fields and raw characters, in order.
struct FileBytes {
  Bytes bytes;
  // Appends each value low byte first, so the expected bytes do not depend on the order the host
  // keeps its integers in.
  FileBytes& Ints(std::initializer_list<int32_t> values) {
    for (int32_t v : values) {
      // The cast to uint32_t comes before the shift, so a negative value is cut up by its bit
      // pattern: -1 gives four bytes of 0xFF, and 258 gives 2, 1, 0, 0.
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    }
    return *this;
  }
  FileBytes& Floats(std::initializer_list<float> values) {
    for (float f : values) {
      int32_t bits = 0;
      // Copies the bit pattern instead of converting the value, so 1.0f goes through Ints as
      // 0x3F800000 and lands as 00 00 80 3F.
      std::memcpy(&bits, &f, 4);
      Ints({bits});
    }
    return *this;
  }
  // Adds neither a length nor a terminating zero. The caller has to write the length itself in the
  // Ints before it, which is what lets the malformed cases state a wrong one.
  FileBytes& Text(const char* text) {
    bytes.insert(bytes.end(), text, text + std::strlen(text));
    return *this;
  }
};

class ShaderFileTest : public LiveObjectTest {
 protected:
  void SetUp() override {
    LiveObjectTest::SetUp();
    std::string pattern = ::testing::TempDir() + "shaderfileXXXXXX";
    // mkdtemp replaces the six X characters in place, so folder_ may be taken from pattern only
    // after this call has succeeded.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/shader.bin";
  }
  void TearDown() override {
    // rmdir removes nothing but an empty folder, so the file has to go first. A test that never
    // wrote the file just makes this call fail, and the result is ignored.
    std::remove(path_.c_str());
    rmdir(folder_.c_str());
    LiveObjectTest::TearDown();
  }
  // A failed ASSERT here returns from this helper alone; the calling test records the failure and
  // runs on.
  void Write(const Bytes& bytes) { ASSERT_TRUE(WriteShaderFileBytes(path_.c_str(), bytes)); }
  Bytes Read() {
    std::unique_ptr<uint8_t[]> bytes;
    int32_t size = 0;
    EXPECT_TRUE(ReadShaderFileBytes(path_.c_str(), bytes, size));
    // The size counts bytes, so the range constructor copies exactly what was read. Without a
    // buffer the result is an empty vector, which then also fails the caller's comparison.
    return bytes ? Bytes(bytes.get(), bytes.get() + size) : Bytes{};
  }

  std::string folder_;
  std::string path_;
};

// Program 0 "X" at 9, program 1 "YZ" at 10, one constant of one register.
Bytes BothPrograms() {
  // The layout is a program count, then per program its index, text length, text and version, then
  // a constant count, then per constant its first register, register count, four floats per
  // register, type, option, name length and name. The first Ints after "YZ" therefore ends program
  // 1 with version 10 and opens one constant at register 2 with one register. The total is 72
  // bytes.
  return FileBytes()
      .Ints({2, 0, 1})
      .Text("X")
      .Ints({9, 1, 2})
      .Text("YZ")
      .Ints({10, 1, 2, 1})
      .Floats({1, 2, 3, 4})
      .Ints({23, 0, 1})
      .Text("k")
      .bytes;
}

TEST_F(ShaderFileTest, ProgramOneAloneWritesOneRecordAndReadsBackWithProgramZeroEmpty) {
  CountedRef<PixelShader> shader(new PixelShader);
  shader->SetProgram(1, "ab", 10);
  ASSERT_TRUE(shader->SaveToFile(path_.c_str()));
  // One record with index 1, length 2, the text and version 10, then a constant count of 0,
  // although the shader was built without a constant list. Program 0 leaves no trace in the file.
  EXPECT_EQ(Read(), FileBytes().Ints({1, 1, 2}).Text("ab").Ints({10, 0}).bytes);
  CountedRef<PixelShader> loaded = PixelShader::LoadFromFile(path_.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetProgram(0), nullptr);
  // 11 is the version a program slot reports when nothing was ever set in it.
  EXPECT_EQ(loaded->GetVersion(0), 11);
  EXPECT_STREQ(loaded->GetProgram(1), "ab");
  EXPECT_EQ(loaded->GetVersion(1), 10);
  // A shader read from a file always has a (here empty) constant list.
  ASSERT_TRUE(loaded->constants);
  EXPECT_EQ(loaded->constants->GetQuantity(), 0);
}

TEST_F(ShaderFileTest, BothProgramsAndConstantsReadFromHandWrittenBytesAndWriteThemBack) {
  Write(BothPrograms());
  CountedRef<PixelShader> loaded = PixelShader::LoadFromFile(path_.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_STREQ(loaded->GetProgram(0), "X");
  EXPECT_EQ(loaded->GetProgramLength(1), 2);
  EXPECT_EQ(loaded->GetVersion(0), 9);
  ASSERT_EQ(loaded->constants->GetQuantity(), 1);
  CountedRef<ShaderConst> k = loaded->constants->FindConstant("k");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->firstRegister, 2);
  EXPECT_EQ(std::vector<float>(k->GetData(), k->GetData() + 4), (std::vector<float>{1, 2, 3, 4}));
  // Removes the handwritten file, so the bytes compared below can come only from SaveToFile.
  std::remove(path_.c_str());
  ASSERT_TRUE(loaded->SaveToFile(path_.c_str()));
  EXPECT_EQ(Read(), BothPrograms());
}

TEST_F(ShaderFileTest, AVertexShaderFileStartsWithTheElevenHints) {
  const int32_t texcoords[8] = {3, -1, 5, 6, 7, 8, 9, 10};
  CountedRef<VertexShader> shader(new VertexShader(nullptr, 0, 1, 2, texcoords));
  shader->SetProgram(0, "!!ARBvp1.0 END", 9);
  ASSERT_TRUE(shader->SaveToFile(path_.c_str()));
  const Bytes expected =
      FileBytes().Ints({0, 1, 2, 3, -1, 5, 6, 7, 8, 9, 10, 1, 0, 14}).Text("!!ARBvp1.0 END").Ints({9, 0}).bytes;
  EXPECT_EQ(Read(), expected);
  CountedRef<VertexShader> loaded = VertexShader::LoadFromFile(path_.c_str());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->colorRegisterHint, 2);
  EXPECT_EQ(std::vector<int32_t>(loaded->texcoordRegisterHints, loaded->texcoordRegisterHints + 8),
            std::vector<int32_t>(texcoords, texcoords + 8));
  EXPECT_STREQ(loaded->GetProgram(0), "!!ARBvp1.0 END");
  std::remove(path_.c_str());
  ASSERT_TRUE(loaded->SaveToFile(path_.c_str()));
  EXPECT_EQ(Read(), expected);
}

TEST_F(ShaderFileTest, MalformedFilesGiveNull) {
  // Eleven zero hints turn the bytes of a pixel shader case into those of a vertex shader file, so
  // one table serves both loaders.
  const Bytes hints = FileBytes().Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).bytes;
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"three programs", FileBytes().Ints({3, 0, 1}).Text("X").Ints({9, 0}).bytes},
      {"negative program count", FileBytes().Ints({-1, 0}).bytes},
      {"index 2", FileBytes().Ints({1, 2, 1}).Text("X").Ints({9, 0}).bytes},
      {"index -1", FileBytes().Ints({1, -1, 1}).Text("X").Ints({9, 0}).bytes},
      {"negative length", FileBytes().Ints({1, 0, -5, 9, 0}).bytes},
      {"length 2^31 - 1", FileBytes().Ints({1, 0, 0x7FFFFFFF, 9, 0}).bytes},
      {"C beyond the file", FileBytes().Ints({0, 1000}).bytes},
      {"negative C", FileBytes().Ints({0, -1}).bytes},
      {"R = -1", FileBytes().Ints({0, 1, 0, -1, 23, 0, 0}).bytes},
      {"R = 10^9", FileBytes().Ints({0, 1, 0, 1000000000, 23, 0, 0}).bytes},
      {"name beyond the file", FileBytes().Ints({0, 1, 0, 0, 23, 0, 100}).Text("ab").bytes},
      {"negative name length", FileBytes().Ints({0, 1, 0, 0, 23, 0, -3}).bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.bytes);
    EXPECT_FALSE(PixelShader::LoadFromFile(path_.c_str()));
    Bytes with_hints = hints;
    with_hints.insert(with_hints.end(), c.bytes.begin(), c.bytes.end());
    Write(with_hints);
    EXPECT_FALSE(VertexShader::LoadFromFile(path_.c_str()));
  }
  // Every cut of a good file is short somewhere.
  const Bytes good = BothPrograms();
  // The cuts run from 0 to 71 bytes and leave out the full 72, which would load. Even the longest
  // one lacks the constant's name "k".
  for (size_t cut = 0; cut < good.size(); ++cut) {
    Write(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_FALSE(PixelShader::LoadFromFile(path_.c_str())) << cut;
  }
  EXPECT_FALSE(PixelShader::LoadFromFile((folder_ + "/missing.bin").c_str()));
  // The path names the folder itself, which exists but is not a readable file.
  EXPECT_FALSE(VertexShader::LoadFromFile(folder_.c_str()));
  EXPECT_FALSE(PixelShader::LoadFromFile(nullptr));
}

TEST_F(ShaderFileTest, AFailedReadLeavesTheShaderAsItWas) {
  CountedRef<ShaderConstants> list(new ShaderConstants);
  list->AddConstant("keep", 0, 1, 23, 0);
  const int32_t texcoords[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  CountedRef<VertexShader> shader(new VertexShader(list.Get(), 4, 4, 4, texcoords));
  shader->SetProgram(0, "old", 9);
  // Hints and program are well formed. The data ends after a constant that announces 7 registers,
  // so 112 bytes of floats are missing. Anything stored in the shader before the whole input was
  // read would show below as a 5 or as "new".
  const Bytes bad = FileBytes().Ints({5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 0, 3}).Text("new").Ints({9, 1, 0, 7}).bytes;
  ShaderFileReader reader(bad.data(), static_cast<int32_t>(bad.size()));
  EXPECT_FALSE(shader->ReadBinary(reader));
  EXPECT_TRUE(reader.Failed());
  EXPECT_STREQ(shader->GetProgram(0), "old");
  EXPECT_EQ(shader->vertexRegisterHint, 4);
  // Compares the pointers: the shader must still hold the very same list, not an equal one.
  EXPECT_EQ(shader->constants, list);
  EXPECT_TRUE(list->FindConstant("keep"));
  EXPECT_FALSE(shader->SaveToFile((folder_ + "/no/such/folder.bin").c_str()));
}

}  // namespace
