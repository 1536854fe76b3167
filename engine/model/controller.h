// The key track of one parameter: time-sorted keys, a rule for the times
// before the first and after the last key, and the typed evaluations the
// parameters call every frame. Float tracks interpolate per segment with a
// cubic Hermite curve (Kochanek-Bartels tangents, ease), linearly or held;
// file tracks switch files and map time into them. Key kinds follow the
// controller's type: type 6 holds FileKeyC keys, every other type FloatKeyC.
// The order of the virtual operations is the binary interface with plug-in
// modules; add nothing in between.
#pragma once
#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/model/child_list.h"
#include "engine/model/editable.h"
#include "engine/model/key.h"
#include "engine/model/value_types.h"

class FileHandleC;

// Value types of a controller.
enum ControllerTypeE : int {
  CONTROLLER_NONE = 0,
  CONTROLLER_INT = 1,
  CONTROLLER_FLOAT = 2,
  CONTROLLER_VECTOR2 = 3,
  CONTROLLER_VECTOR3 = 4,
  CONTROLLER_COLOR = 5,
  CONTROLLER_FILE = 6,
};

// Out-of-range modes; any other value behaves as hold.
enum OutOfRangeE : int {
  OUT_OF_RANGE_HOLD = 1,
  OUT_OF_RANGE_REPEAT = 2,
  OUT_OF_RANGE_LOOP = 3,  // repeat, with the end keys' tangents of a closed loop
};

class ControllerC : public EditableC {
 public:
  // Type 0: no channels.
  ControllerC();
  // Channel count from the type, modes hold, no keys.
  explicit ControllerC(int type);
  explicit ControllerC(EditableC* source);

  ControllerC* create() override;
  ControllerC* create_from(EditableC* source) override;
  // Modes, channel count, type and duplicates of the other's keys.
  void copy(const EditableC* other) override;
  // Modes, channel count, type and the other's key pointers, shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // A channel count above 4, or a key with more channels than the track,
  // ends the load with 5; key chunks of the other kind are skipped.
  int load(FileLoaderC* loader) override;

  virtual int get_key_count();
  // Null for an index out of range.
  virtual KeyC* get_key(int index);
  // Takes the key out (nothing for an index out of range); the caller owns it.
  virtual void remove_key(int index);
  // The first key at exactly that time, or null.
  virtual KeyC* find_key(int time);
  // A new key at that time with the track's current value there (a file key
  // takes the file in effect); sorted in, tangents recomputed.
  virtual KeyC* add_key(int time);
  virtual void set_before_mode(int mode);
  virtual void set_after_mode(int mode);
  virtual int get_before_mode();
  virtual int get_after_mode();
  // Stable: keys of equal time keep their order.
  virtual void sort_keys();
  virtual void compute_tangents();
  // The file in effect and the time inside it; no file and 0 for a track
  // that is empty or not a file track.
  virtual void evaluate_file(FileHandleC** file, int* local_time, int time);
  virtual void evaluate_color(ColorC* out, int time);
  virtual void evaluate_vector3(Vector3C* out, int time);
  virtual void evaluate_vector2(Vector2C* out, int time);
  virtual void evaluate_float(float* out, int time);
  // Truncated toward zero; NaN gives 0, values outside the int range saturate.
  virtual void evaluate_int(int* out, int time);
  // Always four floats, zeros past the channel count (and for a file track).
  virtual void evaluate(float* out, int time);
  virtual int get_first_key_time();
  virtual int get_last_key_time();
  virtual int get_type();
  // Sets the channel count by the type; a type above 6 keeps the count.
  // A change between file and float keys is refused while keys exist.
  virtual void set_type(int type);
  virtual int get_channel_count();

  // Direct reads for the parameters' per-frame evaluation.
  int type() const { return type_; }
  int key_count() const { return keys_.count(); }
  bool has_keys() const { return !keys_.items().empty(); }
  // The evaluation of a value kind (int, float, two- and three-vector,
  // colour) for those reads, over value, which it overwrites: a plain
  // ControllerC, as every track the factories make, samples its channels in
  // the caller's frame, so the value reaches the caller in registers; a
  // class derived from it answers through its own virtual evaluation of the kind.
  template <class V>
  V evaluate_kind(int time, V value) {
    // The type_info objects themselves: a copy of ControllerC's from another
    // module only takes the derived path, which answers the same.
    if (&typeid(*this) == &typeid(ControllerC)) {
      sample_as(&value, time);
      return value;
    }
    return evaluate_derived(time, value);
  }

 private:
  // evaluate_kind of a derived class, out of line so that the usual path
  // keeps few registers in the caller.
  template <class V>
  [[gnu::noinline, gnu::cold]] V evaluate_derived(int time, V value) {
    // A copy of its own, so that value's address never escapes.
    V answer = value;
    evaluate_virtual(&answer, time);
    return answer;
  }
  // The four sampled channels as a value of each kind.
  static void channels_to(const float* v, int* out) { *out = truncate_to_int(v[0]); }
  static void channels_to(const float* v, float* out) { *out = v[0]; }
  static void channels_to(const float* v, Vector2C* out) {
    out->x = v[0];
    out->y = v[1];
  }
  static void channels_to(const float* v, Vector3C* out) {
    out->x = v[0];
    out->y = v[1];
    out->z = v[2];
  }
  static void channels_to(const float* v, ColorC* out) { *out = ColorC(v[0], v[1], v[2], v[3]); }
  // What every evaluation of a kind does: the channels at the time, converted.
  template <class V>
  void sample_as(V* out, int time) const {
    float v[FloatKeyC::kMaxChannels];
    sample(time, v);
    channels_to(v, out);
  }
  void evaluate_virtual(int* out, int time) { evaluate_int(out, time); }
  void evaluate_virtual(float* out, int time) { evaluate_float(out, time); }
  void evaluate_virtual(Vector2C* out, int time) { evaluate_vector2(out, time); }
  void evaluate_virtual(Vector3C* out, int time) { evaluate_vector3(out, time); }
  void evaluate_virtual(ColorC* out, int time) { evaluate_color(out, time); }

 protected:
  ~ControllerC() override;

 private:
  bool is_file_track() const { return type_ == CONTROLLER_FILE; }
  // The float track at that time, four channels.
  void sample(int time, float out[FloatKeyC::kMaxChannels]) const;
  // The key in effect at a time without wrapping: the first at or before
  // the first key time, the last at or after the last, otherwise the last
  // key not later than the time.
  int step_index(int64_t time) const;
  // The same after the out-of-range modes moved the time into the key
  // range; a time they leave outside is answered by the end key. Keys needed.
  int locate(int64_t* time) const;
  void inner_tangents(FloatKeyC* key, const FloatKeyC* previous, const FloatKeyC* next,
                      int64_t tp, int64_t tn);
  FloatKeyC* float_key(int index) const { return static_cast<FloatKeyC*>(keys_.items()[index]); }
  // The key times side by side, so the segment search reads one small array.
  void cache_times();

  ChildListT<KeyC> keys_;
  // Only a hint: a segment found through it is checked against the keys.
  // A block of the model's pool (a track's few times need no allocation of
  // their own), times_capacity_ entries wide.
  int32_t* times_ = nullptr;
  int32_t times_count_ = 0;
  int32_t times_capacity_ = 0;
  // The segment of the last answer, where the next search starts; also only a hint.
  mutable std::atomic<int32_t> segment_hint_{0};
  int32_t before_mode_;
  int32_t after_mode_;
  int32_t channel_count_;
  int32_t type_;
};

// A controller of that value type, or null when allocation fails.
ControllerC* new_controller(int type);
