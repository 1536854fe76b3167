// Keys of the composition's tracks: plain time keys (time segments), float
// keys with one to four channels, Kochanek-Bartels parameters, ease and the
// tangents the controller computes, and file keys that switch the file of a
// file track and map time into it. The order of the virtual operations is
// the binary interface with plug-in modules; add nothing in between.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/io/file_loader.h"
#include "engine/model/child_list.h"
#include "engine/model/editable.h"

class FileHandleC;

// Key flag bits.
inline constexpr uint32_t kKeyLinear = 2;
inline constexpr uint32_t kKeySmooth = 4;  // tangents from tension, continuity, bias
inline constexpr uint32_t kKeyHold = 8;
inline constexpr uint32_t kKeyFile = 0x10;

// Truncation toward zero that cannot overflow: NaN gives 0, the ends saturate.
inline int truncate_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Time inside a file: ticks times the scale and a duration divided by it, in
// single precision like the stored scales, so that a tick lands where the
// float product puts it (10 ticks at 0.7 are 7, not 6.9999999); then
// truncated toward zero.
inline int file_local_time(int64_t ticks, float scale) {
  return truncate_to_int(static_cast<float>(ticks) * scale);
}
inline int file_scaled_duration(int duration, float scale) {
  return truncate_to_int(static_cast<float>(duration) / scale);
}

class KeyC : public EditableC {
 public:
  KeyC() : flags_(0), time_(0) {}
  explicit KeyC(EditableC* source) : EditableC(source), flags_(0), time_(0) {}

  KeyC* create() override;
  KeyC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  virtual int get_time();
  virtual void set_time(int time);
  virtual void set_flags(uint32_t flags);
  virtual void add_flags(uint32_t flags);
  virtual void remove_flags(uint32_t flags);
  virtual void toggle_flags(uint32_t flags);
  virtual uint32_t get_flags();

  // A key chunk's data of size bytes, in memory: true, with the key read as
  // load reads it, when they hold the current record; false, with nothing
  // read, for any other, which load then reads and answers.
  bool read_usual_record(const uint8_t* data, uint32_t size);

  // Direct reads for the evaluation loops.
  int time() const { return time_; }
  uint32_t flags() const { return flags_; }

 protected:
  KeyC(uint32_t flags, EditableC* source) : EditableC(source), flags_(flags), time_(0) {}
  ~KeyC() override;
  // Flags as stored: one byte, the lowest bit cleared.
  uint8_t stored_flags() const { return static_cast<uint8_t>(flags_ & 0xFE); }

  uint32_t flags_;
  int32_t time_;
};

// Orders keys by time; keys of equal time keep their order.
void sort_by_time(ChildVectorT<KeyC>& keys);

// Room in keys for as many more keys as the reader's innermost chunk can hold
// in chunks of at least smallest_chunk bytes, up to a bound, so that a load
// allocates the list once.
void reserve_keys(ChildVectorT<KeyC>& keys, FileLoaderC* loader, uint32_t smallest_chunk);

// The short way of a track's chunk loop (for_each_chunk's quick): the next
// chunk, when peek_chunk finds it of that ID and version and its data hold
// the usual record of a key that make() answers (null when allocation
// fails), is read into that key, passed and the key appended; true when so.
template <class Make>
bool take_usual_key(FileLoaderC* loader, uint32_t id, uint32_t version, ChildVectorT<KeyC>& keys, Make make) {
  uint32_t size;
  const uint8_t* data = loader->peek_chunk(id, version, &size);
  if (!data) return false;
  auto* key = make();
  if (!key) return false;
  if (!key->read_usual_record(data, size)) {
    key->release();
    return false;
  }
  loader->pass_chunk(size);
  keys.push_back(key);
  return true;
}

class FloatKeyC : public KeyC {
 public:
  // Room for the widest value type, a colour; channels past the count stay 0.
  static constexpr int kMaxChannels = 4;

  FloatKeyC();
  // A key of that many channels (clamped to 0 .. kMaxChannels), all zero.
  explicit FloatKeyC(int channels)
      : KeyC(kKeyLinear, nullptr), channels_(std::clamp(channels, 0, kMaxChannels)) {}
  explicit FloatKeyC(EditableC* source);

  FloatKeyC* create() override;
  FloatKeyC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // A record with more channels than the key has ends the load with 5; one
  // with fewer fills those and leaves the rest 0.
  int load(FileLoaderC* loader) override;

  virtual float get_ease_in();
  virtual float get_ease_out();
  virtual float get_tension();
  virtual float get_continuity();
  virtual float get_bias();
  virtual void set_ease_in(float value);
  virtual void set_ease_out(float value);
  virtual void set_tension(float value);
  virtual void set_continuity(float value);
  virtual void set_bias(float value);
  // Each copies the key's channel count of floats.
  virtual void get_values(float* out);
  virtual void set_values(const float* in);
  virtual void get_in_tangent(float* out);
  virtual void set_in_tangent(const float* in);
  virtual void get_out_tangent(float* out);
  virtual void set_out_tangent(const float* in);

  // A key chunk's data of size bytes, in memory: true, with the key read as
  // load reads it, when they hold a record load reads to the end (version 1
  // or 2, no more channels than the key has, not cut short); false, with
  // nothing read, for any other, which load then reads and answers.
  bool read_usual_record(const uint8_t* data, uint32_t size);

  int channel_count() const { return channels_; }
  // Always kMaxChannels wide, zeros past the channel count.
  const float* values() const { return values_; }
  const float* in_tangent() const { return in_; }
  const float* out_tangent() const { return out_; }
  float* in_tangent() { return in_; }
  float* out_tangent() { return out_; }
  float ease_in() const { return ease_in_; }
  float ease_out() const { return ease_out_; }
  float tension() const { return tension_; }
  float continuity() const { return continuity_; }
  float bias() const { return bias_; }

 protected:
  ~FloatKeyC() override;

 private:
  void copy_values(const FloatKeyC& other);
  // The bytes of a record past its version and count: the values, time,
  // flags and curve.
  static uint32_t record_size(uint32_t count) { return 4u * count + 25u; }
  void read_fields(const uint8_t* at, int count);

  float values_[kMaxChannels] = {};
  float in_[kMaxChannels] = {};
  float out_[kMaxChannels] = {};
  int32_t channels_ = 0;
  float ease_in_ = 0;
  float ease_out_ = 0;
  float tension_ = 0;
  float continuity_ = 0;
  float bias_ = 0;
};

class FileKeyC : public KeyC {
 public:
  FileKeyC();
  explicit FileKeyC(EditableC* source);

  FileKeyC* create() override;
  FileKeyC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  // The file is written as its handle's save index, -1 without a file.
  int save(FileSaverC* saver) override;
  // A stored index other than -1 becomes a patch of the file field, resolved
  // once the whole composition is read.
  int load(FileLoaderC* loader) override;

  // The file is not owned and no reference is added.
  virtual void set_file(FileHandleC* file);
  virtual FileHandleC* get_file();
  virtual void set_time_scale(float scale);
  virtual float get_time_scale();
  virtual void set_time_offset(int offset);
  virtual int get_time_offset();

  FileHandleC* file() const { return file_; }
  float time_scale() const { return time_scale_; }
  int time_offset() const { return time_offset_; }

 protected:
  ~FileKeyC() override;

 private:
  void copy_fields(const FileKeyC& other);

  int32_t time_offset_ = 0;
  float time_scale_ = 1.0f;
  FileHandleC* file_ = nullptr;
};
