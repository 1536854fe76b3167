/*
 * Holds one block of float4 shader registers with an optional name and moves it between memory,
 * shader files, object streams and dump text. The object owns both arrays, and count_ must match
 * the length of data_, because FloatCount() sizes the reads and writes made here. SetContents
 * builds new arrays before it frees the old ones, and construction, copying and stream loading go
 * through it. ReadBinary swaps in its own arrays once the whole record has read. The file form and
 * the stream form order their parts differently, so neither can be read as the other.
 */
#include "scenegraph/scene/shader_const.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/shader_file.h"

QB_OBJECT_ENROLL(ShaderConst)

namespace {

// The smallest file record: register, count, type, option, name length.
constexpr int32_t kBinaryRecordBytes = 20;
// The dump's data line is cut at this many characters.
constexpr size_t kDataLineLimit = 1023;

// Leaves out the NUL and gives 0 for no name, so an unnamed constant is written with length 0 and
// no text.
int32_t TextLength(const char* text) { return text ? static_cast<int32_t>(std::strlen(text)) : 0; }

}  // namespace

ShaderConst::ShaderConst() = default;

ShaderConst::ShaderConst(const char* name, int32_t first_register, int32_t count, int32_t const_type,
                         int32_t const_option)
    : firstRegister(first_register), type(const_type), option(const_option) {
  // SetContents stores the count as given, so a negative one is raised to 0 first: -3 would make
  // FloatCount() -12.
  SetContents(name, std::max(count, 0), nullptr);
}

ShaderConst::ShaderConst(const ShaderConst* other) {
  if (other) Assign(*other);
}

ShaderConst::~ShaderConst() {
  delete[] data_;
  delete[] constantName_;
}

void ShaderConst::Assign(const ShaderConst& other) {
  if (&other == this) return;
  firstRegister = other.firstRegister;
  type = other.type;
  option = other.option;
  SetContents(other.constantName_, other.count_, other.data_);
}

void ShaderConst::SetContents(const char* name, int32_t count, const float* data) {
  // Both held until both were had: memory out for the second frees the first.
  std::unique_ptr<char[]> new_name;
  if (name) {
    const size_t length = std::strlen(name);
    new_name.reset(new char[length + 1]);
    std::memcpy(new_name.get(), name, length + 1);
  }
  // The trailing () zeroes the floats, so null data leaves registers of zeros. A count of 2 makes
  // 8 floats, and the copy below moves 32 bytes.
  std::unique_ptr<float[]> new_data(count > 0 ? new float[4 * static_cast<size_t>(count)]() : nullptr);
  if (data && new_data) std::memcpy(new_data.get(), data, 16 * static_cast<size_t>(count));
  // The old arrays go after the copies are made, so name and data may point into this constant
  // itself. Nothing from here on can throw.
  delete[] constantName_;
  delete[] data_;
  constantName_ = new_name.release();
  data_ = new_data.release();
  count_ = count;
}

bool ShaderConst::StoreRecomputed(const float* values, int32_t n) {
  // n may fall short of the data: with count 4, 12 values fill the first three registers and the
  // last four floats keep what they had.
  if (values == nullptr || n < 0 || n > FloatCount()) return false;
  if (n > 0) std::memcpy(data_, values, 4 * static_cast<size_t>(n));
  return true;
}

// --- file form ---

void ShaderConst::WriteBinary(ShaderFileWriter& writer) const {
  writer.WriteInt32(firstRegister);
  writer.WriteInt32(count_);
  writer.WriteFloats(data_, FloatCount());
  writer.WriteInt32(type);
  writer.WriteInt32(option);
  // The length goes ahead of the text and no NUL is stored. An empty name is written like a
  // missing one and reads back as null.
  const int32_t length = TextLength(constantName_);
  writer.WriteInt32(length);
  writer.WriteBytes(constantName_, length);
}

bool ShaderConst::ReadBinary(ShaderFileReader& reader) {
  int32_t read_register = 0, count = 0, read_type = 0, read_option = 0, length = 0;
  // The count must leave room for its data and the rest of the record.
  if (!reader.ReadInt32(read_register) || !reader.ReadInt32(count)) return false;
  // Twelve bytes must remain after the data for type, option and name length. With 44 bytes left,
  // (44 - 12) / 16 allows 2 registers. Dividing the bytes left avoids multiplying an unchecked
  // count, which could overflow.
  if (count < 0 || count > (reader.BytesLeft() - (kBinaryRecordBytes - 8)) / 16) {
    reader.Fail();
    return false;
  }
  std::unique_ptr<float[]> data(count > 0 ? new float[4 * static_cast<size_t>(count)] : nullptr);
  if (!reader.ReadFloats(data.get(), 4 * count) || !reader.ReadInt32(read_type) || !reader.ReadInt32(read_option) ||
      !reader.ReadCount(length, 1)) {
    return false;
  }
  std::unique_ptr<char[]> name(length > 0 ? new char[static_cast<size_t>(length) + 1] : nullptr);
  if (!reader.ReadBytes(name.get(), length)) return false;
  if (name) name[length] = '\0';
  // Every read has succeeded and nothing below allocates, so the constant changes as a whole or
  // not at all.
  firstRegister = read_register;
  type = read_type;
  option = read_option;
  delete[] data_;
  delete[] constantName_;
  data_ = data.release();
  constantName_ = name.release();
  count_ = count;
  return true;
}

// --- stream ---

constexpr auto kShaderConstFields = StreamFields(&ShaderConst::firstRegister, &ShaderConst::type, &ShaderConst::option);

void ShaderConst::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  kShaderConstFields.Read(stream, *this);
  int32_t length = 0;
  if (!stream.ReadCount(length, 1)) return;
  std::string name(static_cast<size_t>(length), '\0');
  stream.ReadBytes(name.data(), length);
  int32_t count = 0;
  if (!stream.ReadCount(count, 16)) return;
  // Sizes data_ before the floats are read straight into it, so that FloatCount() and the array
  // agree.
  SetContents(length > 0 ? name.c_str() : nullptr, count, nullptr);
  stream.ReadFloats(data_, FloatCount());
}

void ShaderConst::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  kShaderConstFields.Write(stream, *this);
  stream.WriteString(constantName_);
  stream.WriteInt32(count_);
  stream.WriteFloats(data_, FloatCount());
}

// Must add up to what StreamOut writes. The 8 is two 32-bit values: 2 registers named "abc" add 8
// + 3 + 32 = 43 bytes to the Object part and the fields.
int32_t ShaderConst::StreamBytes() const {
  // The fields, the name's length and text, the count and the data.
  return Object::StreamBytes() + kShaderConstFields.kBytes + 8 + TextLength(constantName_) + 16 * count_;
}

int32_t ShaderConst::MemoryBytes() const {
  const int32_t name_bytes = constantName_ ? TextLength(constantName_) + 1 : 0;
  return ObjectMemoryBytes<ShaderConst>(*this) + 16 * count_ + name_bytes;
}

DumpTree* ShaderConst::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<ShaderConst>, TYPE);
  std::string values;
  char one[160];
  // Stops once the text reaches the limit, so a long constant is not formatted in full. The last
  // register may run past it and the label adds more, hence the cut below.
  for (int32_t r = 0; r < count_ && values.size() < kDataLineLimit; ++r) {
    const float* v = data_ + 4 * r;
    std::snprintf(one, sizeof(one), "%s[%.2f,%.2f,%.2f,%.2f]", r > 0 ? ", " : "", static_cast<double>(v[0]),
                  static_cast<double>(v[1]), static_cast<double>(v[2]), static_cast<double>(v[3]));
    values += one;
  }
  std::string line = "data = " + values;
  if (line.size() > kDataLineLimit) line.resize(kDataLineLimit);
  DumpTree* node = NewDumpNode(7, TYPE, Object::BuildDumpTree(false));
  // The label names the constant, not the object that carries it.
  delete[] node->SetLine(0, FormatTypeLabel(TYPE, constantName_));
  node->SetLine(1, FormatText("name = %s", constantName_ ? constantName_ : ""));
  node->SetLine(2, FormatInt("register =", firstRegister));
  node->SetLine(3, DuplicateText(line.c_str()));
  node->SetLine(4, FormatInt("size =", count_));
  node->SetLine(5, FormatInt("type =", type));
  node->SetLine(6, FormatInt("type option =", option));
  return node;
}
