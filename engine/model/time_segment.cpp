/*
 * Keeps keys at times relative to one offset and answers whether a moment falls inside an on
 * interval. The methods that take an absolute time subtract the offset before they store or
 * compare it, and get_key_time adds it back. is_active pairs keys by position, so loading, adding
 * and moving a key each end in a sort. The free functions at the end work on a holder's segment
 * pointer together with the flag that says whether the holder owns it.
 */
#include "engine/model/time_segment.h"

#include <algorithm>
#include <limits>
#include <new>

#include "engine/io/field_io.h"

namespace {

constexpr uint32_t kOffsetChunk = 0x1000;
constexpr uint32_t kKeyChunk = 0x2000;
// A key chunk's header and the shortest key record.
constexpr uint32_t kSmallestKeyChunk = 12 + 6;

// Times relative to the offset are computed in 64 bits and stored saturated.
int32_t saturate(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

TimeSegmentC::TimeSegmentC() : offset_(0), keys_(true) {}
TimeSegmentC::TimeSegmentC(EditableC* source) : EditableC(source), offset_(0), keys_(false) {}
TimeSegmentC::~TimeSegmentC() {}

TimeSegmentC* TimeSegmentC::create() { return new (std::nothrow) TimeSegmentC; }
TimeSegmentC* TimeSegmentC::create_from(EditableC* source) {
  return new (std::nothrow) TimeSegmentC(source);
}

void TimeSegmentC::copy(const EditableC* other) {
  const TimeSegmentC& o = *static_cast<const TimeSegmentC*>(other);
  if (&o == this) return;
  offset_ = o.offset_;
  keys_.copy_from(o.keys_);
}

void TimeSegmentC::restore(const EditableC* other) {
  const TimeSegmentC& o = *static_cast<const TimeSegmentC*>(other);
  if (&o == this) return;
  offset_ = o.offset_;
  keys_.share(o.keys_, is_snapshot());
}

int TimeSegmentC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kOffsetChunk, 2);
  out.put(offset_);
  out.end();
  for (KeyC* key : keys_.items()) {
    out.begin(kKeyChunk, 2);
    out.save(key);
    out.end();
  }
  return out.result();
}

int TimeSegmentC::load(FileLoaderC* loader) {
  reserve_keys(keys_.items(), loader, kSmallestKeyChunk);
  // A key chunk of the current version in memory with the current record
  // is taken in one step.
  auto quick_key = [&] {
    return take_usual_key(loader, kKeyChunk, 2, keys_.items(), [] { return new (std::nothrow) KeyC; });
  };
  const int code = for_each_chunk(loader, quick_key, [&] {
    const uint32_t id = loader->chunk_id();
    const uint32_t version = loader->chunk_version();
    // Stays 0 for an unknown chunk or version, so such a chunk does not fail the load.
    int result = 0;
    if (id == kOffsetChunk && (version == 1 || version == 2)) {
      FieldReaderC in(loader);
      int32_t offset = in.get<int32_t>();
      // Version 1 has one more word after the offset; it is read past and dropped.
      if (version == 1) in.skip_words(1);
      if (in.ok()) offset_ = offset;
      result = in.result();
    } else if (id == kKeyChunk && (version == 1 || version == 2)) {
      KeyC* key = new (std::nothrow) KeyC;
      // The key joins the list only once it has loaded; otherwise it is released here, as nothing
      // else holds it.
      result = key ? key->load(loader) : 5;
      if (result == 0) keys_.append(key);
      else if (key) key->release();
    }
    return result;
  });
  if (code != 0) return code;
  sort_keys();
  return 0;
}

int TimeSegmentC::get_offset() { return offset_; }
void TimeSegmentC::set_offset(int offset) { offset_ = offset; }
int TimeSegmentC::get_key_count() { return keys_.count(); }
KeyC* TimeSegmentC::get_key(int index) { return keys_.at(index); }

void TimeSegmentC::remove_key(int index) {
  if (KeyC* key = keys_.remove(index)) record_change(key, kUndoRemoved);
}

int TimeSegmentC::get_key_time(int index) {
  const KeyC* key = keys_.at(index);
  return key ? saturate(static_cast<int64_t>(key->time()) + offset_) : 0;
}

void TimeSegmentC::set_key_time(int index, int time) {
  KeyC* key = keys_.at(index);
  if (!key) return;
  UndoC* previous = key->begin_edit(get_undo());
  key->set_time(saturate(static_cast<int64_t>(time) - offset_));
  key->set_undo(previous);
  // The sort can change the key's index: with offset 0 and keys at 10, 20, 30, moving index 0 to
  // 25 leaves it at index 1.
  sort_keys();
}

KeyC* TimeSegmentC::find_key(int time) {
  // 64 bits keep the difference exact: time 2000000000 with offset -2000000000 gives 4000000000,
  // which matches no key, where 32 bits would overflow.
  const int64_t relative = static_cast<int64_t>(time) - offset_;
  for (KeyC* key : keys_.items())
    if (key->time() == relative) return key;
  return nullptr;
}

KeyC* TimeSegmentC::add_key(int time) {
  KeyC* key = new (std::nothrow) KeyC;
  if (!key) return nullptr;
  key->set_time(saturate(static_cast<int64_t>(time) - offset_));
  keys_.append(key);
  sort_keys();
  record_change(key, kUndoAdded);
  return key;
}

void TimeSegmentC::sort_keys() {
  sort_by_time(keys_.items());
}

bool TimeSegmentC::is_active(int time) {
  const int64_t relative = static_cast<int64_t>(time) - offset_;
  const auto& keys = keys_.items();
  // Each pair is half open and a last key without a partner is ignored: with offset 100 and keys
  // 0, 50, 80 the answer is true from 100 to 149 only.
  for (size_t i = 0; i + 1 < keys.size(); i += 2)
    if (keys[i]->time() <= relative && relative < keys[i + 1]->time()) return true;
  return false;
}

void copy_held_segment(TimeSegmentC** held, bool* owned, TimeSegmentC* other) {
  if (!other) return;
  // A shared segment belongs to the source, so it is replaced by a duplicate and not written into;
  // if duplicating fails, the holder goes on sharing.
  if (*owned) {
    (*held)->copy(other);
  } else if (TimeSegmentC* own = static_cast<TimeSegmentC*>(other->duplicate())) {
    *held = own;
    *owned = true;
  }
}

void share_held_segment(TimeSegmentC** held, bool* owned, TimeSegmentC* other, bool snapshot) {
  if (!snapshot) {
    copy_held_segment(held, owned, other);
    return;
  }
  // The release is skipped when the holder is given the very segment it already has, which it is
  // about to keep.
  if (*owned && *held != other) (*held)->release();
  *held = other;
  *owned = false;
}

TimeSegmentC* own_held_segment(TimeSegmentC** held, bool* owned) {
  if (!*owned) {
    TimeSegmentC* own = new (std::nothrow) TimeSegmentC;
    if (!own) return nullptr;
    *held = own;
    *owned = true;
  }
  return *held;
}
