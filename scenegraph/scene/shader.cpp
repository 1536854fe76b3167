/*
 * Keeps a shader's two program texts and its list of constants, and moves them to and from shader
 * files, object streams and dump trees. A load runs from LoadShaderFile through the ReadBinary of
 * the shader kind to that of Shader and last to that of ShaderConstants; each reads into locals
 * and stores them only once nothing more can fail. The texts are raw arrays owned by the shader,
 * and TakeProgram is the one place here that replaces them. The file and stream layouts differ, so
 * a change to one does not carry over to the other.
 */
#include "scenegraph/scene/shader.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"
#include "scenegraph/scene/shader_file.h"

QB_OBJECT_ENROLL_ABSTRACT(Shader)
QB_OBJECT_ENROLL(PixelShader)
QB_OBJECT_ENROLL(VertexShader)
QB_OBJECT_ENROLL(ShaderConstants)

namespace {

// Per program: length and version; then user data and the constants' link.
constexpr int32_t kProgramFrameBytes = 8;
constexpr int32_t kShaderTailBytes = 12;
// Vertex, normal and color, then the 8 texture coordinate hints: 3 + 8 = 11.
constexpr int32_t kHintCount = 11;
// A file record of a program: index, length, version.
constexpr int32_t kProgramRecordBytes = 12;
// A constant's smallest file record.
constexpr int32_t kConstRecordBytes = 20;

// An int32 length and that many characters: a negative length or one beyond
// the bytes left fails the stream; 0 is no text.
bool ReadProgramText(ObjectStream& stream, std::unique_ptr<char[]>& text, int32_t& length) {
  text.reset();
  if (!stream.ReadCount(length, 1)) return false;
  if (length == 0) return true;
  // The terminator is not in the stream, so one more character is allocated and set here. A failed
  // read frees the text with the caller's unique_ptr.
  text.reset(new char[static_cast<size_t>(length) + 1]);
  text[length] = '\0';
  return stream.ReadBytes(text.get(), length);
}

// The same for a file record; the text is kept with its terminator.
bool ReadProgramText(ShaderFileReader& reader, std::unique_ptr<char[]>& text, int32_t& length) {
  text.reset();
  if (!reader.ReadCount(length, 1)) return false;
  // A length of 0 gives an empty string here, not null: ReadBinary tells a program that is present
  // but empty from one that is absent by this pointer.
  text.reset(new char[static_cast<size_t>(length) + 1]);
  text[length] = '\0';
  return reader.ReadBytes(text.get(), length);
}

// A new shader of the kind filled from the file, or null.
template <class S>
CountedRef<S> LoadShaderFile(const char* path) {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;
  if (!ReadShaderFileBytes(path, bytes, size)) return CountedRef<S>();
  CountedRef<S> shader(new S);
  // The reader works on these bytes, so they have to outlive it.
  ShaderFileReader reader(bytes.get(), size);
  // On failure the only reference goes out of scope and the half-read shader with it.
  if (!shader->ReadBinary(reader)) return CountedRef<S>();
  return shader;
}

}  // namespace

// --- ShaderConstants ---

ShaderConstants::ShaderConstants(const ShaderConstants& other) : Object(), entries_(other.entries_) {}

// Each entry spans 16 ids, one for each of its first 16 floats, whatever its real size. The id
// kFirstParameter + 18 gives i = 1, c = 2: the third float of the second entry. The result points
// into the entry's own data, so it must not be used after the entry is gone.
void* ShaderConstants::FindParameter(int32_t id, ParamKind kind) {
  if (id < kFirstParameter) return nullptr;
  // Widened to 64 bits so that the subtraction cannot overflow.
  const int64_t offset = static_cast<int64_t>(id) - kFirstParameter;
  const int64_t i = offset / 16, c = offset % 16;
  if (i >= GetQuantity()) return nullptr;
  ShaderConst* entry = entries_[static_cast<size_t>(i)].Get();
  // A slot is null once ReleaseAll has run, and an entry with fewer than 16 floats leaves its
  // upper ids unused.
  if (entry == nullptr || c >= entry->FloatCount()) return nullptr;
  // The whole value must fit behind the start: with 4 floats and c = 2, 8 bytes are left, so a
  // kind of 12 bytes is refused.
  if ((entry->FloatCount() - c) * 4 < ParamKindBytes(kind)) return nullptr;
  return entry->GetData() + c;
}

CountedRef<ShaderConst> ShaderConstants::GetConstant(int32_t i) const {
  // Null for an index out of range, and also for a slot that has been released.
  return i >= 0 && i < GetQuantity() ? entries_[static_cast<size_t>(i)] : CountedRef<ShaderConst>();
}

// A linear search that skips released and unnamed entries; where names repeat, the earliest slot
// wins.
CountedRef<ShaderConst> ShaderConstants::FindConstant(const char* name) const {
  if (name == nullptr) return CountedRef<ShaderConst>();
  for (const CountedRef<ShaderConst>& entry : entries_) {
    if (entry && entry->GetConstantName() && std::strcmp(entry->GetConstantName(), name) == 0) return entry;
  }
  return CountedRef<ShaderConst>();
}

// Appends without looking for the name, so a duplicate gets its own slot, which FindConstant does
// not reach while the earlier one stands. The list holds the reference; the returned pointer is
// borrowed.
ShaderConst* ShaderConstants::AddConstant(const char* name, int32_t first_register, int32_t count, int32_t type,
                                          int32_t option) {
  entries_.emplace_back(new ShaderConst(name, first_register, count, type, option));
  return entries_.back().Get();
}

ShaderConst* ShaderConstants::AddConstantFloats(const char* name, int32_t first_register, int32_t count,
                                                int32_t type, int32_t option, const float* values) {
  ShaderConst* added = AddConstant(name, first_register, count, type, option);
  // The constant's own size sets how many floats are read, so the caller's array must hold at
  // least FloatCount() of them.
  if (values) added->StoreRecomputed(values, added->FloatCount());
  return added;
}

ShaderConst* ShaderConstants::AddConstantDoubles(const char* name, int32_t first_register, int32_t count,
                                                 int32_t type, int32_t option, const double* values) {
  ShaderConst* added = AddConstant(name, first_register, count, type, option);
  if (values) {
    float* data = added->GetData();
    // Each value is narrowed to float, so digits beyond float precision are lost.
    for (int32_t k = 0; k < added->FloatCount(); ++k) data[k] = static_cast<float>(values[k]);
  }
  return added;
}

// Empties the slots but keeps their number, so indices and parameter ids given out earlier do not
// move to other constants.
void ShaderConstants::ReleaseAll() {
  for (CountedRef<ShaderConst>& entry : entries_) entry = nullptr;
}

bool ShaderConstants::RunControllers(float time) {
  // The next link is read after Update, so a controller has to stay alive through its own update.
  for (Controller* controller = FirstController(); controller; controller = controller->GetNext()) {
    controller->Update(time);
  }
  return true;
}

// Released slots are left out, so reading back closes the gaps: slots A, null, B are written as a
// count of 2, and B returns at index 1 instead of 2, its parameter ids 16 lower.
void ShaderConstants::WriteBinary(ShaderFileWriter& writer) const {
  int32_t present = 0;
  for (const CountedRef<ShaderConst>& entry : entries_) present += entry ? 1 : 0;
  writer.WriteInt32(present);
  for (const CountedRef<ShaderConst>& entry : entries_) {
    if (entry) entry->WriteBinary(writer);
  }
}

bool ShaderConstants::ReadBinary(ShaderFileReader& reader) {
  int32_t count = 0;
  // Checking the count against the smallest record before the vector is sized keeps a corrupt
  // count from causing a huge allocation. With 100 bytes left, at most 5 constants pass.
  if (!reader.ReadCount(count, kConstRecordBytes)) return false;
  std::vector<CountedRef<ShaderConst>> read(static_cast<size_t>(count));
  for (CountedRef<ShaderConst>& entry : read) {
    entry = new ShaderConst;
    if (!entry->ReadBinary(reader)) return false;
  }
  // Reached only when every entry was read; until then the old list stands untouched.
  entries_ = std::move(read);
  return true;
}

constexpr auto ShaderConstants::Fields() { return StreamFields(Link(&ShaderConstants::entries_)); }

QB_STREAM_FIELDS_ONLY(ShaderConstants, Object, Fields())
QB_STREAM_LINKS_ONLY(ShaderConstants, Object, Fields())

int32_t ShaderConstants::MemoryBytes() const { return ObjectMemoryBytes<ShaderConstants>(*this) + 4 * GetQuantity(); }

DumpTree* ShaderConstants::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<ShaderConstants>, TYPE);
  DumpTree* node = NewDumpNode(2, TYPE, Object::BuildDumpTree(false));
  node->SetLine(1, FormatInt("quantity =", GetQuantity()));
  for (int32_t i = 0; i < GetQuantity(); ++i) {
    ShaderConst* entry = entries_[static_cast<size_t>(i)].Get();
    // A released slot still takes its place, so child i + 1 always belongs to entry i.
    node->PutChild(i + 1, entry ? entry->BuildDumpTree(false) : nullptr);
  }
  return node;
}

// --- Shader ---

Shader::Shader(ShaderConstants* shader_constants) : constants(shader_constants) {}

Shader::~Shader() {
  // The renderers let go first, while the shader's texts and fields are still there for them to
  // use.
  Renderer::ReleaseShaderOnAllRenderers(this);
  delete[] program_[0];
  delete[] program_[1];
}

// Takes ownership of text, which must come from new[] and must not be the array already held,
// since that is deleted first. The index is not checked here: callers pass 0 or 1. Null text sets
// the length to 0 but still stores the version.
void Shader::TakeProgram(int32_t i, char* text, int32_t length, int32_t version) {
  delete[] program_[i];
  program_[i] = text;
  programLength_[i] = text ? length : 0;
  programVersion_[i] = version;
}

void Shader::SetProgram(int32_t i, const char* text, int32_t version) {
  if (!InRange(i)) return;
  const int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  char* copy = nullptr;
  if (length > 0) {
    // Copied before TakeProgram deletes the old text, so passing in the shader's own current text
    // works. An empty string makes no copy and is stored as null.
    copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, text, static_cast<size_t>(length) + 1);
  }
  TakeProgram(i, copy, length, version);
}

uint32_t Shader::GetProgramName() const {
  uint32_t name = 0;
  // The name sits in the first 4 bytes of userData; memcpy reads it without relying on the
  // alignment or type of the byte array.
  std::memcpy(&name, userData, sizeof(name));
  return name;
}

void Shader::SetProgramName(uint32_t name) { std::memcpy(userData, &name, sizeof(name)); }

void Shader::WriteBinary(ShaderFileWriter& writer) const {
  writer.WriteInt32((program_[0] ? 1 : 0) + (program_[1] ? 1 : 0));
  for (int32_t i = 0; i < 2; ++i) {
    if (program_[i] == nullptr) continue;
    // The index goes with each program, so a shader that has only program 1 gets it back in the
    // same place.
    writer.WriteInt32(i);
    writer.WriteInt32(programLength_[i]);
    writer.WriteBytes(program_[i], programLength_[i]);
    writer.WriteInt32(programVersion_[i]);
  }
  if (constants) {
    constants->WriteBinary(writer);
  } else {
    // An empty list stands for no constants. On reading, the shader then gets a ShaderConstants
    // with no entries rather than null.
    writer.WriteInt32(0);
  }
}

bool Shader::ReadBinary(ShaderFileReader& reader) {
  // Everything is gathered here first, so a failure at any point leaves the shader as it was.
  std::unique_ptr<char[]> texts[2];
  int32_t lengths[2] = {}, versions[2] = {kDefaultVersion, kDefaultVersion};
  int32_t programs = 0;
  if (!reader.ReadInt32(programs)) return false;
  // Dividing the bytes left avoids overflow in a product: 20 bytes left admit 1 program, and 2
  // need at least 24.
  if (programs < 0 || programs > 2 || programs > reader.BytesLeft() / kProgramRecordBytes) {
    reader.Fail();
    return false;
  }
  for (int32_t p = 0; p < programs; ++p) {
    int32_t index = 0;
    if (!reader.ReadInt32(index)) return false;
    if (!InRange(index)) {
      reader.Fail();
      return false;
    }
    // If an index occurs twice, the later record replaces the text and version of the earlier one.
    if (!ReadProgramText(reader, texts[index], lengths[index]) || !reader.ReadInt32(versions[index])) return false;
  }
  // The list reads whole or not at all; a shader without one gets a new one.
  CountedRef<ShaderConstants> read_constants = constants ? constants : CountedRef<ShaderConstants>(new ShaderConstants);
  // The last step that can fail. A list the shader already has is refilled in place, so whoever
  // shares it sees the new constants too.
  if (!read_constants->ReadBinary(reader)) return false;
  constants = read_constants;
  for (int32_t i = 0; i < 2; ++i) {
    const bool has_text = texts[i] != nullptr;
    // has_text is taken beforehand because release() empties the pointer. A program the file does
    // not mention is cleared and goes back to the default version.
    TakeProgram(i, texts[i].release(), has_text ? lengths[i] : 0, has_text ? versions[i] : kDefaultVersion);
  }
  return true;
}

bool Shader::SaveShaderFile(const char* path) const {
  ShaderFileWriter writer;
  // The contents are complete in memory before the file is touched.
  WriteBinary(writer);
  return WriteShaderFileBytes(path, writer.Bytes());
}

constexpr auto kShaderLinks = StreamFields(Link(&Shader::constants));

void Shader::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  for (int32_t i = 0; i < 2; ++i) {
    std::unique_ptr<char[]> text;
    int32_t length = 0, version = kDefaultVersion;
    // Programs are stored one by one here, so if the second text fails, the first has already been
    // replaced.
    if (!ReadProgramText(stream, text, length)) return;
    stream.ReadInt32(version);
    TakeProgram(i, text.release(), length, version);
  }
  // The program name belongs to the renderer that wrote it: start afresh.
  stream.ReadBytes(userData, sizeof(userData));
  // The bytes had to be read all the same, as the link to the constants follows them in the
  // stream.
  std::memset(userData, 0, sizeof(userData));
  kShaderLinks.Read(stream, record, *this);
}

// A shader may carry no constants.
QB_STREAM_LINKS_ONLY(Shader, Object, kShaderLinks)

void Shader::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  for (int32_t i = 0; i < 2; ++i) {
    // Both programs are written, without an index; an absent one has length 0 and so adds no text
    // bytes. Reading gives null for length 0, so an empty text comes back as no program.
    stream.WriteInt32(programLength_[i]);
    stream.WriteBytes(program_[i], programLength_[i]);
    stream.WriteInt32(programVersion_[i]);
  }
  stream.WriteBytes(userData, sizeof(userData));
  kShaderLinks.Write(stream, *this);
}

int32_t Shader::StreamBytes() const {
  // Must match what StreamOut writes. Texts of 100 and 40 characters add 16 + 140 + 12 = 168 bytes
  // to the base's count.
  return Object::StreamBytes() + 2 * kProgramFrameBytes + programLength_[0] + programLength_[1] + kShaderTailBytes;
}

int32_t Shader::MemoryBytes() const {
  int32_t bytes = ObjectMemoryBytes<Shader>(*this);
  // The terminator is counted as well: a text of 3 characters takes 4 bytes, an empty one 1, an
  // absent one none.
  for (int32_t i = 0; i < 2; ++i) bytes += program_[i] ? programLength_[i] + 1 : 0;
  return bytes;
}

DumpTree* Shader::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Shader>, TYPE);
  return BuildShaderDump();
}

DumpTree* Shader::BuildShaderDump() {
  DumpTree* node = NewDumpNode(6, TYPE, Object::BuildDumpTree(false));
  for (int32_t i = 0; i < 2; ++i) {
    char label[32];
    std::snprintf(label, sizeof(label), "program[%d] version =", i);
    node->SetLine(1 + 2 * i, FormatInt(label, programVersion_[i]));
    node->SetLine(2 + 2 * i, FormatText("program[%d] source = %s", i, program_[i] ? program_[i] : "NONE"));
  }
  const uint8_t* u = userData;
  node->SetLine(5, FormatText("user data = [%03u, %03u, %03u, %03u, %03u, %03u, %03u, %03u]", u[0], u[1], u[2], u[3],
                              u[4], u[5], u[6], u[7]));
  if (constants) node->PutChild(1, constants->BuildDumpTree(false));
  return node;
}

// --- VertexShader ---

VertexShader::VertexShader() : Shader(nullptr) {}

VertexShader::VertexShader(ShaderConstants* shader_constants, int32_t vertex_hint, int32_t normal_hint,
                           int32_t color_hint, const int32_t (&texcoord_hints)[8])
    : Shader(shader_constants),
      vertexRegisterHint(vertex_hint),
      normalRegisterHint(normal_hint),
      colorRegisterHint(color_hint) {
  // The parameter is a reference to an array of exactly 8, so the compiler rejects a shorter one
  // that this copy would overrun.
  std::memcpy(texcoordRegisterHints, texcoord_hints, sizeof(texcoordRegisterHints));
}

bool VertexShader::SaveToFile(const char* path) { return SaveShaderFile(path); }

CountedRef<VertexShader> VertexShader::LoadFromFile(const char* path) { return LoadShaderFile<VertexShader>(path); }

// The hints come before the shared part, and ReadBinary relies on the same order.
void VertexShader::WriteBinary(ShaderFileWriter& writer) const {
  writer.WriteInt32(vertexRegisterHint);
  writer.WriteInt32(normalRegisterHint);
  writer.WriteInt32(colorRegisterHint);
  for (int32_t hint : texcoordRegisterHints) writer.WriteInt32(hint);
  Shader::WriteBinary(writer);
}

bool VertexShader::ReadBinary(ShaderFileReader& reader) {
  int32_t hints[kHintCount] = {};
  for (int32_t& hint : hints) {
    if (!reader.ReadInt32(hint)) return false;
  }
  // The hints wait in the local array until the shared part has been read, so a bad file changes
  // neither.
  if (!Shader::ReadBinary(reader)) return false;
  vertexRegisterHint = hints[0];
  normalRegisterHint = hints[1];
  colorRegisterHint = hints[2];
  // Elements 3 to 10 are the texture coordinate hints.
  std::memcpy(texcoordRegisterHints, hints + 3, sizeof(texcoordRegisterHints));
  return true;
}

constexpr auto kVertexShaderFields =
    StreamFields(&VertexShader::vertexRegisterHint, &VertexShader::normalRegisterHint,
                 &VertexShader::colorRegisterHint, &VertexShader::texcoordRegisterHints);

QB_STREAM_FIELDS_ONLY(VertexShader, Shader, kVertexShaderFields)

void VertexShader::ResolveLinks(ObjectStream& stream, LinkRecord& record) { Shader::ResolveLinks(stream, record); }

bool VertexShader::CollectLinks(ObjectStream& stream) { return Shader::CollectLinks(stream); }

int32_t VertexShader::MemoryBytes() const {
  // The base's sum includes the size of a Shader object; exchanging it for the size of this class
  // keeps the program texts counted and the inherited fields counted once.
  return Shader::MemoryBytes() - static_cast<int32_t>(sizeof(Shader)) + static_cast<int32_t>(sizeof(VertexShader));
}

DumpTree* VertexShader::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<VertexShader>, TYPE);
  DumpTree* node = NewDumpNode(5, TYPE, Shader::BuildDumpTree(false));
  node->SetLine(1, FormatInt("vertex register hint =", vertexRegisterHint));
  node->SetLine(2, FormatInt("normal register hint =", normalRegisterHint));
  node->SetLine(3, FormatInt("color register hint =", colorRegisterHint));
  const int32_t* t = texcoordRegisterHints;
  node->SetLine(4, FormatText("texcoord register hint = %d,%d,%d,%d,%d,%d,%d,%d", t[0], t[1], t[2], t[3], t[4], t[5],
                              t[6], t[7]));
  return node;
}

// --- PixelShader ---

PixelShader::PixelShader(ShaderConstants* shader_constants) : Shader(shader_constants) {}

bool PixelShader::SaveToFile(const char* path) { return SaveShaderFile(path); }

// Null when the file cannot be read or its contents are malformed.
CountedRef<PixelShader> PixelShader::LoadFromFile(const char* path) { return LoadShaderFile<PixelShader>(path); }

int32_t PixelShader::MemoryBytes() const {
  // The same exchange of object sizes as in VertexShader::MemoryBytes.
  return Shader::MemoryBytes() - static_cast<int32_t>(sizeof(Shader)) + static_cast<int32_t>(sizeof(PixelShader));
}

DumpTree* PixelShader::BuildDumpTree(bool expand) { return DumpPart<PixelShader, Shader>(this, expand); }
