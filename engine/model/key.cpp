/*
 * Stores the keys of animation tracks and converts them to and from their binary records. A key is
 * read in one of two ways: load pulls the fields through the loader and reports a result code,
 * while read_usual_record decodes bytes already in memory and declines what it doesn't handle,
 * leaving that to load. Both must agree on the layout that save writes. Float and file keys extend
 * the plain time and flags, and their copy and restore share one non-virtual helper each.
 */
#include "engine/model/key.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"

namespace {

// Record layout version written by every key.
constexpr uint8_t kRecordVersion = 2;

}  // namespace

// KeyC

KeyC::~KeyC() {}

KeyC* KeyC::create() { return new (std::nothrow) KeyC; }
KeyC* KeyC::create_from(EditableC* source) { return new (std::nothrow) KeyC(source); }

// The cast is unchecked, so the caller must pass a KeyC. Derived keys call this for the time and
// flags and then add their own fields.
void KeyC::copy(const EditableC* other) {
  const KeyC& o = *static_cast<const KeyC*>(other);
  time_ = o.time_;
  flags_ = o.flags_;
}

// The qualified name keeps the call from dispatching to a derived class's copy.
void KeyC::restore(const EditableC* other) { KeyC::copy(other); }

int KeyC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.put(kRecordVersion);
  out.put(time_);
  // One byte is stored, without its lowest bit: flags 0x13 are written as 0x12, and bits from
  // 0x100 upwards are dropped.
  out.put(stored_flags());
  return out.result();
}

// Time and flags go through locals and are assigned once the whole record has been read, so a
// short record leaves the key as it was. A version other than 1 or 2 is not an error: it returns 0
// with the key untouched.
int KeyC::load(FileLoaderC* loader) {
  FieldReaderC in(loader);
  uint8_t version = in.get<uint8_t>();
  if (!in.ok()) return in.result();
  // A version 1 record has a count byte and that many words before the time; they are passed over
  // because a plain key has no values.
  if (version == 1) in.skip_words(in.get<uint8_t>());
  else if (version != 2) return 0;
  if (!in.ok()) return in.result();
  // Five bytes: four of time and one of flags.
  FieldRecordC record(loader, 5);
  int32_t time = record.get<int32_t>();
  uint8_t flags = record.get<uint8_t>();
  if (!record.ok()) return record.result();
  time_ = time;
  flags_ = flags;
  return 0;
}

bool KeyC::read_usual_record(const uint8_t* data, uint32_t size) {
  // The layout is version at 0, time at 1 to 4, flags at 5, hence at least six bytes. Version 1 is
  // declined here, as its time sits at a varying offset.
  if (size < 6 || data[0] != kRecordVersion) return false;
  int32_t time;
  // The time starts at an odd offset, so it is copied out bytewise instead of being read through
  // an int pointer.
  std::memcpy(&time, data + 1, 4);
  time_ = time;
  flags_ = data[5];
  return true;
}

int KeyC::get_time() { return time_; }
void KeyC::set_time(int time) { time_ = time; }
void KeyC::set_flags(uint32_t flags) { flags_ = flags; }
void KeyC::add_flags(uint32_t flags) { flags_ |= flags; }
void KeyC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void KeyC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t KeyC::get_flags() { return flags_; }

void sort_by_time(ChildVectorT<KeyC>& keys) {
  auto earlier = [](const KeyC* a, const KeyC* b) { return a->time() < b->time(); };
  // Tracks come sorted from the file and from editing; the stable sort would
  // still take a buffer each time.
  if (std::is_sorted(keys.begin(), keys.end(), earlier)) return;
  std::stable_sort(keys.begin(), keys.end(), earlier);
}

// A chunk of 3000 bytes with a smallest chunk of 30 makes room for 100 more keys. The bound keeps
// a huge chunk size in a file from forcing a huge allocation; a list that needs more still grows
// as usual. smallest_chunk must not be 0, since it is the divisor.
void reserve_keys(ChildVectorT<KeyC>& keys, FileLoaderC* loader, uint32_t smallest_chunk) {
  constexpr uint32_t kMostReserved = 1024;
  keys.reserve(keys.size() + std::min(loader->chunk_size() / smallest_chunk, kMostReserved));
}

// FloatKeyC

FloatKeyC::FloatKeyC() : KeyC(kKeyLinear, nullptr) {}
FloatKeyC::FloatKeyC(EditableC* source) : KeyC(kKeyLinear, source) {}
FloatKeyC::~FloatKeyC() {}

FloatKeyC* FloatKeyC::create() { return new (std::nothrow) FloatKeyC; }
FloatKeyC* FloatKeyC::create_from(EditableC* source) { return new (std::nothrow) FloatKeyC(source); }

// Copies all four lanes, not just channels_ of them, so the zeros past the count come along and
// hold for the channel count taken over from the source.
void FloatKeyC::copy_values(const FloatKeyC& o) {
  KeyC::copy(&o);
  std::copy(o.values_, o.values_ + kMaxChannels, values_);
  std::copy(o.in_, o.in_ + kMaxChannels, in_);
  std::copy(o.out_, o.out_ + kMaxChannels, out_);
  channels_ = o.channels_;
  ease_in_ = o.ease_in_;
  ease_out_ = o.ease_out_;
  tension_ = o.tension_;
  continuity_ = o.continuity_;
  bias_ = o.bias_;
}

void FloatKeyC::copy(const EditableC* other) { copy_values(*static_cast<const FloatKeyC*>(other)); }
void FloatKeyC::restore(const EditableC* other) {
  copy_values(*static_cast<const FloatKeyC*>(other));
}

// A key of three channels takes 2 + 12 + 25 = 39 bytes. The tangents are not written. The field
// order here is the one read_fields expects.
int FloatKeyC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.put(kRecordVersion);
  out.put(static_cast<uint8_t>(channels_));
  for (int c = 0; c < channels_; ++c) out.put(values_[c]);
  out.put(time_);
  out.put(stored_flags());
  out.put(ease_in_);
  out.put(ease_out_);
  out.put(tension_);
  out.put(continuity_);
  out.put(bias_);
  return out.result();
}

int FloatKeyC::load(FileLoaderC* loader) {
  uint8_t version = 0, count = 0;
  // Takes both head bytes at once when the loader can show them; otherwise one at a time, so that
  // a record consisting of just a newer version byte still ends with 0 and not with a read error.
  if (const uint8_t* head = loader->view(2)) {
    version = head[0];
    count = head[1];
  } else {
    if (int code = loader->take(&version, 1)) return code;
    if (version <= 2)
      if (int code = loader->take(&count, 1)) return code;
  }
  if (version > 2) return 0;
  // Must come before the fields are read: channels_ is at most 4, so this also bounds count for
  // read_fields.
  if (count > channels_) return 5;
  // The rest is fixed once the count is known: one bounded read, then the
  // fields at their offsets inside it.
  FieldRecordC record(loader, record_size(count));
  if (!record.ok()) return record.result();
  read_fields(record.rest(), count);
  return 0;
}

bool FloatKeyC::read_usual_record(const uint8_t* data, uint32_t size) {
  // The test for two bytes comes first, as it guards data[0] and data[1] and keeps size - 2 from
  // wrapping. With two channels the data must hold at least 2 + 33 = 35 bytes.
  if (size < 2 || data[0] > 2 || data[1] > channels_ || size - 2 < record_size(data[1])) return false;
  read_fields(data + 2, data[1]);
  return true;
}

// Expects count in 0 to 4 and record_size(count) readable bytes at the pointer; both callers check
// this beforehand.
void FloatKeyC::read_fields(const uint8_t* at, int count) {
  // The record runs 25 bytes past the channels, so four floats can always
  // be taken in one fixed copy, and those past the count masked to zero in
  // the register: a copy of count floats becomes a string move, and clearing
  // them in memory stalls the copy out, both slow at this size.
  typedef int32_t LanesV __attribute__((vector_size(16)));
  LanesV lanes;
  std::memcpy(&lanes, at, sizeof lanes);
  const LanesV index = {0, 1, 2, 3};
  // The comparison gives all ones in lanes below count and zero elsewhere: for count 2 the mask is
  // -1, -1, 0, 0, which keeps the first two floats and clears what were really time, flags or
  // curve bytes.
  lanes &= index < LanesV{} + count;
  static_assert(sizeof lanes == sizeof values_);
  std::memcpy(values_, &lanes, sizeof lanes);
  // From here offsets are relative to the end of the values: time at 0, flags at 4, the five curve
  // floats at 5 to 24.
  at += 4 * count;
  int32_t time;
  float curve[5];
  std::memcpy(&time, at, 4);
  std::memcpy(curve, at + 5, sizeof curve);
  time_ = time;
  flags_ = at[4];
  ease_in_ = curve[0];
  ease_out_ = curve[1];
  tension_ = curve[2];
  continuity_ = curve[3];
  bias_ = curve[4];
}

float FloatKeyC::get_ease_in() { return ease_in_; }
float FloatKeyC::get_ease_out() { return ease_out_; }
float FloatKeyC::get_tension() { return tension_; }
float FloatKeyC::get_continuity() { return continuity_; }
float FloatKeyC::get_bias() { return bias_; }
void FloatKeyC::set_ease_in(float value) { ease_in_ = value; }
void FloatKeyC::set_ease_out(float value) { ease_out_ = value; }
void FloatKeyC::set_tension(float value) { tension_ = value; }
void FloatKeyC::set_continuity(float value) { continuity_ = value; }
void FloatKeyC::set_bias(float value) { bias_ = value; }
// The caller's buffer must hold channels_ floats; a key with no channels copies nothing. The same
// holds for the setters and tangents below.
void FloatKeyC::get_values(float* out) { std::copy(values_, values_ + channels_, out); }
void FloatKeyC::set_values(const float* in) { std::copy(in, in + channels_, values_); }
void FloatKeyC::get_in_tangent(float* out) { std::copy(in_, in_ + channels_, out); }
void FloatKeyC::set_in_tangent(const float* in) { std::copy(in, in + channels_, in_); }
void FloatKeyC::get_out_tangent(float* out) { std::copy(out_, out_ + channels_, out); }
void FloatKeyC::set_out_tangent(const float* in) { std::copy(in, in + channels_, out_); }

// FileKeyC

FileKeyC::FileKeyC() : KeyC(kKeyFile, nullptr) {}
FileKeyC::FileKeyC(EditableC* source) : KeyC(kKeyFile, source) {}
FileKeyC::~FileKeyC() {}

FileKeyC* FileKeyC::create() { return new (std::nothrow) FileKeyC; }
FileKeyC* FileKeyC::create_from(EditableC* source) { return new (std::nothrow) FileKeyC(source); }

// The handle pointer is copied as it is, so both keys refer to the same file.
void FileKeyC::copy_fields(const FileKeyC& o) {
  KeyC::copy(&o);
  time_offset_ = o.time_offset_;
  time_scale_ = o.time_scale_;
  file_ = o.file_;
}

void FileKeyC::copy(const EditableC* other) { copy_fields(*static_cast<const FileKeyC*>(other)); }
void FileKeyC::restore(const EditableC* other) {
  copy_fields(*static_cast<const FileKeyC*>(other));
}

int FileKeyC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.put(kRecordVersion);
  out.put(time_);
  out.put(stored_flags());
  out.put(time_offset_);
  out.put(time_scale_);
  out.put(static_cast<int32_t>(file_ ? file_->get_save_index() : -1));
  return out.result();
}

// Nothing is assigned until the last field has been read, so a record cut short leaves the key's
// old time, mapping and file in place.
int FileKeyC::load(FileLoaderC* loader) {
  FieldReaderC in(loader);
  uint8_t version = in.get<uint8_t>();
  if (!in.ok() || version != 2) return in.result();
  int32_t time = in.get<int32_t>();
  uint8_t flags = in.get<uint8_t>();
  int32_t offset = in.get<int32_t>();
  float scale = in.get<float>();
  int32_t index = in.get<int32_t>();
  if (!in.ok()) return in.result();
  time_ = time;
  flags_ = flags;
  time_offset_ = offset;
  time_scale_ = scale;
  // Cleared first so that a key loaded without a file does not keep an earlier one. The patch
  // holds the address of file_, so the key must stay alive and in place until patches are
  // resolved.
  file_ = nullptr;
  if (index != -1) loader->add_patch(&file_, index);
  return 0;
}

void FileKeyC::set_file(FileHandleC* file) { file_ = file; }
FileHandleC* FileKeyC::get_file() { return file_; }
void FileKeyC::set_time_scale(float scale) { time_scale_ = scale; }
float FileKeyC::get_time_scale() { return time_scale_; }
void FileKeyC::set_time_offset(int offset) { time_offset_ = offset; }
int FileKeyC::get_time_offset() { return time_offset_; }
