#include "engine/model/controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "engine/io/field_io.h"
#include "engine/model/value_types.h"

namespace {

constexpr int kChannels = FloatKeyC::kMaxChannels;
constexpr uint32_t kHeaderChunk = 0x1000;
constexpr uint32_t kFloatKeyChunk = 0x2000;
constexpr uint32_t kFileKeyChunk = 0x3000;
// A key chunk's header and the shortest key record of either kind.
constexpr uint32_t kSmallestKeyChunk = 12 + 18;

// Channel count of a value type; a type past the table keeps the count.
int channels_of_type(int type, int current) {
  static constexpr int kTable[] = {0, 1, 1, 2, 3, 4, 0};
  if (type < 0 || type > CONTROLLER_FILE) return current;
  return kTable[type];
}

bool is_smooth(const KeyC* key) { return (key->flags() & kKeySmooth) != 0; }
bool repeats(int mode) { return mode == OUT_OF_RANGE_REPEAT || mode == OUT_OF_RANGE_LOOP; }

// Ease of a segment: a is the ease out of the key that starts it, b the
// ease in of the key that ends it.
float ease(float u, float a, float b) {
  if (u == 0.0f || u == 1.0f || a + b == 0.0f) return u;
  if (a + b > 1.0f) {
    float sum = a + b;
    a /= sum;
    b /= sum;
  }
  float g = 1.0f / (2.0f - a - b);
  if (u < a) return g * u * u / a;
  if (u < 1.0f - b) return g * (2.0f * u - a);
  float rest = 1.0f - u;
  return 1.0f - g * rest * rest / b;
}

// The four channels of a key as one vector value, copied out so that no
// store can alias them; each operation works on every channel alike, as a
// loop over them would.
typedef float ChannelsV __attribute__((vector_size(16)));
typedef int32_t LanesV __attribute__((vector_size(16)));
ChannelsV channels_of(const float* from) {
  ChannelsV v;
  std::memcpy(&v, from, sizeof v);
  return v;
}
void store_channels(const ChannelsV& v, float* to) { std::memcpy(to, &v, sizeof v); }

// Out tangent of a key that starts smooth motion after a rough key (or of a
// smooth first key), from the following key's in tangent.
void start_rule(FloatKeyC* key, const FloatKeyC* next) {
  const float s = (1.0f - key->tension()) / 2.0f;
  const ChannelsV p = channels_of(key->values()), n = channels_of(next->values());
  store_channels(s * (3.0f * (n - p) - channels_of(next->in_tangent())), key->out_tangent());
}

// In tangent of a key that ends smooth motion, from the preceding key's out tangent.
void end_rule(FloatKeyC* key, const FloatKeyC* previous) {
  const float s = (1.0f - key->tension()) / 2.0f;
  const ChannelsV p = channels_of(key->values()), q = channels_of(previous->values());
  store_channels(s * (3.0f * (p - q) - channels_of(previous->out_tangent())), key->in_tangent());
}

}  // namespace

ControllerC::ControllerC() : ControllerC(CONTROLLER_NONE) {}

ControllerC::ControllerC(int type)
    : keys_(true),
      before_mode_(OUT_OF_RANGE_HOLD),
      after_mode_(OUT_OF_RANGE_HOLD),
      channel_count_(channels_of_type(type, 0)),
      type_(type) {}

ControllerC::ControllerC(EditableC* source)
    : EditableC(source),
      keys_(false),
      before_mode_(OUT_OF_RANGE_HOLD),
      after_mode_(OUT_OF_RANGE_HOLD),
      channel_count_(0),
      type_(CONTROLLER_NONE) {}

ControllerC::~ControllerC() { model_blocks().give(times_, size_t(times_capacity_) * sizeof(int32_t)); }

ControllerC* ControllerC::create() { return new (std::nothrow) ControllerC; }
ControllerC* ControllerC::create_from(EditableC* source) {
  return new (std::nothrow) ControllerC(source);
}

ControllerC* new_controller(int type) { return new (std::nothrow) ControllerC(type); }

void ControllerC::copy(const EditableC* other) {
  const ControllerC& o = *static_cast<const ControllerC*>(other);
  if (&o == this) return;
  before_mode_ = o.before_mode_;
  after_mode_ = o.after_mode_;
  channel_count_ = o.channel_count_;
  type_ = o.type_;
  keys_.copy_from(o.keys_);
  cache_times();
}

void ControllerC::restore(const EditableC* other) {
  const ControllerC& o = *static_cast<const ControllerC*>(other);
  if (&o == this) return;
  before_mode_ = o.before_mode_;
  after_mode_ = o.after_mode_;
  channel_count_ = o.channel_count_;
  type_ = o.type_;
  keys_.share(o.keys_, is_snapshot());
  cache_times();
}

int ControllerC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kHeaderChunk, 1);
  out.put(static_cast<uint8_t>(channel_count_));
  out.put(static_cast<uint8_t>(type_));
  out.put(static_cast<uint8_t>(before_mode_));
  out.put(static_cast<uint8_t>(after_mode_));
  out.end();
  // The chunk follows the key's real kind, which the type decides.
  uint32_t key_chunk = is_file_track() ? kFileKeyChunk : kFloatKeyChunk;
  for (KeyC* key : keys_.items()) {
    out.begin(key_chunk, 1);
    out.save(key);
    out.end();
  }
  return out.result();
}

int ControllerC::load(FileLoaderC* loader) {
  reserve_keys(keys_.items(), loader, kSmallestKeyChunk);
  // A float key chunk in memory with the usual record is taken in one step.
  auto quick_key = [&] {
    return !is_file_track() && take_usual_key(loader, kFloatKeyChunk, 1, keys_.items(), [this] {
             return new (std::nothrow) FloatKeyC(channel_count_);
           });
  };
  const int code = for_each_chunk(loader, quick_key, [&] {
    uint32_t id = loader->chunk_id();
    int result = 0;
    if (loader->chunk_version() == 1) {
      KeyC* key = nullptr;
      if (id == kHeaderChunk && keys_.count() == 0) {
        FieldRecordC in(loader, 4);
        uint8_t channels = in.get<uint8_t>();
        uint8_t type = in.get<uint8_t>();
        uint8_t before = in.get<uint8_t>();
        uint8_t after = in.get<uint8_t>();
        if (!in.ok()) {
          result = in.result();
        } else if (channels > kChannels) {
          result = 5;
        } else {
          channel_count_ = channels;
          type_ = type;
          before_mode_ = before;
          after_mode_ = after;
        }
      } else if (id == kFloatKeyChunk && !is_file_track()) {
        key = new (std::nothrow) FloatKeyC(channel_count_);
        result = key ? 0 : 5;
      } else if (id == kFileKeyChunk && is_file_track()) {
        key = new (std::nothrow) FileKeyC;
        result = key ? 0 : 5;
      }
      if (key) {
        result = key->load(loader);
        if (result == 0) keys_.append(key);
        else key->release();
      }
    }
    return result;
  });
  if (code != 0) return code;
  sort_keys();
  compute_tangents();
  return 0;
}

int ControllerC::get_key_count() { return keys_.count(); }
KeyC* ControllerC::get_key(int index) { return keys_.at(index); }

void ControllerC::remove_key(int index) {
  if (KeyC* key = keys_.remove(index)) {
    cache_times();
    record_change(key, kUndoRemoved);
  }
}

KeyC* ControllerC::find_key(int time) {
  for (KeyC* key : keys_.items())
    if (key->time() == time) return key;
  return nullptr;
}

KeyC* ControllerC::add_key(int time) {
  KeyC* key;
  if (is_file_track()) {
    FileKeyC* file_key = new (std::nothrow) FileKeyC;
    if (!file_key) return nullptr;
    if (keys_.count() > 0) {
      const FileKeyC* in_effect = static_cast<const FileKeyC*>(keys_.items()[step_index(time)]);
      file_key->set_file(in_effect->file());
      file_key->set_time_scale(in_effect->time_scale());
    }
    key = file_key;
  } else {
    FloatKeyC* float_key = new (std::nothrow) FloatKeyC(channel_count_);
    if (!float_key) return nullptr;
    float values[kChannels];
    sample(time, values);
    float_key->set_values(values);
    key = float_key;
  }
  key->set_time(time);
  key->set_flags(type_ == CONTROLLER_INT ? kKeyHold : is_file_track() ? kKeyFile : kKeySmooth);
  keys_.append(key);
  sort_keys();
  compute_tangents();
  record_change(key, kUndoAdded);
  return key;
}

void ControllerC::set_before_mode(int mode) { before_mode_ = mode; }
void ControllerC::set_after_mode(int mode) { after_mode_ = mode; }
int ControllerC::get_before_mode() { return before_mode_; }
int ControllerC::get_after_mode() { return after_mode_; }

void ControllerC::sort_keys() {
  sort_by_time(keys_.items());
  cache_times();
}

void ControllerC::inner_tangents(FloatKeyC* key, const FloatKeyC* previous, const FloatKeyC* next,
                                 int64_t tp, int64_t tn) {
  const int64_t ti = key->time();
  const float h = static_cast<float>(tn - tp) * 0.5f;
  if (!(h > 0.0f)) {
    // Neighbours at one time give no direction.
    std::fill(key->in_tangent(), key->in_tangent() + kChannels, 0.0f);
    std::fill(key->out_tangent(), key->out_tangent() + kChannels, 0.0f);
    return;
  }
  const float a = static_cast<float>(ti - tp) / h;
  const float b = static_cast<float>(tn - ti) / h;
  const float t = key->tension(), c = key->continuity(), bias = key->bias();
  const float abs_c = std::fabs(c);
  const float adj_in = abs_c + a - abs_c * a;
  const float adj_out = abs_c + b - abs_c * b;
  const float s = (1.0f - t) * 0.5f;
  const ChannelsV v = channels_of(key->values());
  const ChannelsV d1 = v - channels_of(previous->values());
  const ChannelsV d2 = channels_of(next->values()) - v;
  const ChannelsV in = adj_in * s * ((1.0f - c) * (1.0f + bias) * d1 + (1.0f + c) * (1.0f - bias) * d2);
  const ChannelsV out = adj_out * s * ((1.0f + c) * (1.0f + bias) * d1 + (1.0f - c) * (1.0f - bias) * d2);
  store_channels(in, key->in_tangent());
  store_channels(out, key->out_tangent());
}

void ControllerC::compute_tangents() {
  const int m = keys_.count();
  if (m < 2 || is_file_track()) return;
  if (UndoC* undo = get_undo()) {
    for (KeyC* key : keys_.items()) key->set_undo(key->begin_edit(undo));
  }
  FloatKeyC* first = float_key(0);
  FloatKeyC* last = float_key(m - 1);
  if (m == 2 && is_smooth(first) && is_smooth(last)) {
    const ChannelsV d = channels_of(last->values()) - channels_of(first->values());
    store_channels((1.0f - first->tension()) * d, first->out_tangent());
    store_channels((1.0f - last->tension()) * d, last->in_tangent());
    return;
  }
  // The rules at a rough key (after and before it) only apply when there is one.
  bool rough = !is_smooth(first) || !is_smooth(last);
  for (int i = 1; i <= m - 2; ++i) {
    if (is_smooth(float_key(i)))
      inner_tangents(float_key(i), float_key(i - 1), float_key(i + 1), float_key(i - 1)->time(),
                     float_key(i + 1)->time());
    else
      rough = true;
  }
  for (int i = 0; rough && i <= m - 2; ++i) {
    if (!is_smooth(float_key(i)) && is_smooth(float_key(i + 1)))
      start_rule(float_key(i), float_key(i + 1));
  }
  // A closed loop: the first key's previous key is the one before the last,
  // one range earlier; only the wrapped side moves.
  const int64_t range = static_cast<int64_t>(last->time()) - first->time();
  FloatKeyC* before_last = float_key(m - 2);
  FloatKeyC* second = float_key(1);
  if (before_mode_ == OUT_OF_RANGE_LOOP && is_smooth(first))
    inner_tangents(first, before_last, second, before_last->time() - range, second->time());
  else if (is_smooth(first))
    start_rule(first, second);
  for (int i = 1; rough && i <= m - 1; ++i) {
    if (!is_smooth(float_key(i)) && is_smooth(float_key(i - 1)))
      end_rule(float_key(i), float_key(i - 1));
  }
  if (after_mode_ == OUT_OF_RANGE_LOOP && is_smooth(last))
    inner_tangents(last, before_last, second, before_last->time(), second->time() + range);
  else if (is_smooth(last))
    end_rule(last, before_last);
}

namespace {

// The times are counted four lanes at a time; a window's last group may
// reach up to three entries past the track's end.
constexpr int kTimeLanes = 4;
constexpr int32_t kTimesPast = kTimeLanes - 1;
// Windows of up to this many times are counted whole rather than halved.
constexpr int kCountedWindow = 16;

}  // namespace

void ControllerC::cache_times() {
  const auto& keys = keys_.items();
  const int32_t count = static_cast<int32_t>(keys.size());
  if (count > 0 && count + kTimesPast > times_capacity_) {
    // A loaded track gets its exact size; a track built key by key grows by doubling.
    const int32_t capacity =
        std::max(count + kTimesPast, std::min(times_capacity_ * 2, INT32_MAX / 8));
    model_blocks().give(times_, size_t(times_capacity_) * sizeof(int32_t));
    times_ = static_cast<int32_t*>(model_blocks().take(size_t(capacity) * sizeof(int32_t)));
    // Without room the search simply goes by the keys.
    times_capacity_ = times_ ? capacity : 0;
  }
  times_count_ = times_ ? count : 0;
  for (int32_t i = 0; i < times_count_; ++i) times_[i] = keys[size_t(i)]->time();
  // Later than every time searched, which lies before the last key's.
  for (int32_t i = times_count_; times_ && i < times_count_ + kTimesPast; ++i) times_[i] = INT32_MAX;
}

namespace {

// The number of times not later than time (std::upper_bound's position),
// without a branch per step: random times defeat a predictor. Halving steps
// narrow a long track to a window, whose times are then compared all at
// once: independent compares instead of a chain of loads, each waiting for
// the one before. Past the window the times are later than time (or the
// entries past the end, later than any time searched), so the whole groups
// read count nothing extra.
int count_not_later(const int32_t* times, int count, int64_t time) {
  const int32_t* base = times;
  int length = count;
  while (length > kCountedWindow) {
    const int half = length / 2;
    base += base[half - 1] <= time ? half : 0;
    length -= half;
  }
  // time + 1 does not overflow: time lies before the last key's.
  const LanesV after = LanesV{} + int32_t(time + 1);
  LanesV not_later = {};
  for (int i = 0; i < length; i += kTimeLanes) {
    LanesV group;
    std::memcpy(&group, base + i, sizeof group);
    // Each true compare is -1.
    not_later -= group < after;
  }
  return int(base - times) + not_later[0] + not_later[1] + not_later[2] + not_later[3];
}

}  // namespace

int ControllerC::step_index(int64_t time) const {
  const auto& keys = keys_.items();
  const int m = static_cast<int>(keys.size());
  if (time <= keys.front()->time()) return 0;
  if (time >= keys.back()->time()) return m - 1;
  if (times_count_ == m) {
    // Playback asks for rising times: the segment of the last answer or the
    // one after it usually holds the time.
    const int32_t* times = times_;
    int i = segment_hint_.load(std::memory_order_relaxed);
    if (!(i >= 0 && i + 1 < m && times[i] <= time && time < times[i + 1])) {
      if (i >= 0 && i + 2 < m && times[i + 1] <= time && time < times[i + 2]) ++i;
      else i = count_not_later(times, m, time) - 1;
    }
    // A key moved since the cache was made is caught here.
    if (i >= 0 && i + 1 < m && keys[i]->time() <= time && time < keys[i + 1]->time()) {
      segment_hint_.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  auto later = std::upper_bound(keys.begin(), keys.end(), time,
                                [](int64_t t, const KeyC* key) { return t < key->time(); });
  return static_cast<int>(later - keys.begin()) - 1;
}

int ControllerC::locate(int64_t* time) const {
  const int m = keys_.count();
  if (m == 1) return 0;
  const int64_t t0 = keys_.items().front()->time();
  const int64_t tl = keys_.items().back()->time();
  // A zero-length range cannot repeat: the end keys answer, as with hold.
  const int64_t range = tl - t0;
  if (*time < t0) {
    if (!repeats(before_mode_) || range <= 0) return 0;
    *time = tl + (*time - t0) % range;
  } else if (*time >= tl) {
    if (!repeats(after_mode_) || range <= 0) return m - 1;
    *time = t0 + (*time - t0) % range;
  }
  return step_index(*time);
}

void ControllerC::sample(int time, float out[kChannels]) const {
  // The four channels are worked on as one vector and stored at once: the
  // callers read them back at once, and a read that spans several smaller
  // stores waits for them to reach the cache.
  ChannelsV result = {};
  const int m = keys_.count();
  if (m > 0 && !is_file_track()) {
    int64_t t = time;
    const int i = locate(&t);
    const FloatKeyC* kp = float_key(i);
    if (m == 1 || i == m - 1 || t <= kp->time() || (kp->flags() & kKeyHold)) {
      result = channels_of(kp->values());
    } else {
      const FloatKeyC* kn = float_key(i + 1);
      const float u = static_cast<float>(t - kp->time()) /
                      static_cast<float>(static_cast<int64_t>(kn->time()) - kp->time());
      const float x = ease(u, kp->ease_out(), kn->ease_in());
      const ChannelsV p = channels_of(kp->values()), n = channels_of(kn->values());
      if ((kp->flags() & kKeyLinear) && (kn->flags() & (kKeyLinear | kKeyHold))) {
        result = p + x * (n - p);
      } else {
        const float x2 = x * x, x3 = x2 * x;
        const float h00 = 2.0f * x3 - 3.0f * x2 + 1.0f;
        const float h01 = -2.0f * x3 + 3.0f * x2;
        const float h10 = x3 - 2.0f * x2 + x;
        const float h11 = x3 - x2;
        result = h00 * p + h01 * n + h10 * channels_of(kp->out_tangent()) +
                 h11 * channels_of(kn->in_tangent());
      }
    }
    // The channels past the count cleared in the register: cleared one by
    // one in memory, the vector read back waits for the stores.
    const LanesV index = {0, 1, 2, 3};
    result = ChannelsV(LanesV(result) & (index < LanesV{} + channel_count_));
  }
  store_channels(result, out);
}

void ControllerC::evaluate_file(FileHandleC** file, int* local_time, int time) {
  FileHandleC* in_effect = nullptr;
  int local = 0;
  const int m = keys_.count();
  if (m > 0 && is_file_track()) {
    int64_t t = time;
    const FileKeyC* key = static_cast<const FileKeyC*>(keys_.items()[locate(&t)]);
    in_effect = key->file();
    local = file_local_time(t - key->time() + key->time_offset(), key->time_scale());
  }
  if (file) *file = in_effect;
  if (local_time) *local_time = local;
}

void ControllerC::evaluate_color(ColorC* out, int time) { sample_as(out, time); }

void ControllerC::evaluate_vector3(Vector3C* out, int time) { sample_as(out, time); }

void ControllerC::evaluate_vector2(Vector2C* out, int time) { sample_as(out, time); }

void ControllerC::evaluate_float(float* out, int time) { sample_as(out, time); }

void ControllerC::evaluate_int(int* out, int time) { sample_as(out, time); }

void ControllerC::evaluate(float* out, int time) { sample(time, out); }

int ControllerC::get_first_key_time() { return keys_.count() ? keys_.items().front()->time() : 0; }
int ControllerC::get_last_key_time() { return keys_.count() ? keys_.items().back()->time() : 0; }
int ControllerC::get_type() { return type_; }

void ControllerC::set_type(int type) {
  // Keys are read as the kind the type names, so the kind cannot change under them.
  if (keys_.count() > 0 && (type == CONTROLLER_FILE) != is_file_track()) return;
  type_ = type;
  channel_count_ = channels_of_type(type, channel_count_);
}

int ControllerC::get_channel_count() { return channel_count_; }
