/*
 * Implements the int, float, vector, colour and text parameters. All but text pair a static value
 * with a controller: setting a value limits it to the range in force, stores it, writes a key when
 * animated and reports the change, while reading evaluates the track if it has keys and otherwise
 * answers the static value. ComponentsT lets one template handle scalars and vectors as runs of
 * components; colour has a class of its own with a fixed range. Save and load must agree on field
 * order, and loaders take over a value only after its whole record was read.
 */
#include "engine/model/param_kinds.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "engine/io/field_io.h"

namespace {

// These ids are written into files, and loading passes over an id it does not know. Changing one
// would make stored data of that kind be skipped without an error.
constexpr uint32_t kHeaderChunk = 0x1000;
constexpr uint32_t kIntChunk = 0x2000;
constexpr uint32_t kLabelChunk = 0x2001;
constexpr uint32_t kFloatChunk = 0x3000;
constexpr uint32_t kColorChunk = 0x6000;
constexpr uint32_t kTextChunk = 0x7000;
constexpr float kColorIncrement = 1.0f / 256.0f;
constexpr int kChannels = FloatKeyC::kMaxChannels;

// If x < min then min; then if x > max then max. NaN passes through.
template <class T>
T clamp_to(T x, T min, T max) {
  if (x < min) x = min;
  // Tested second, so max wins when the bounds are reversed: x = 5 with min 10 and max 0 becomes
  // 10, then 0.
  if (x > max) x = max;
  return x;
}

// Each channel clamped to 0 .. 1. In line, on the value: clamped in memory
// through a pointer, the colour read back at once waited for the four stores.
[[gnu::always_inline]] inline ColorC clamped_color(const ColorC& c) {
  return ColorC(clamp_to(c.r, 0.0f, 1.0f), clamp_to(c.g, 0.0f, 1.0f), clamp_to(c.b, 0.0f, 1.0f),
                clamp_to(c.a, 0.0f, 1.0f));
}

// The components of the numeric value types, in stored order.
template <class V>
struct ComponentsT;
// A scalar is a run of one component, so its index is ignored. The non-const at answers a
// reference, through which the loading and clamping code writes; the const one answers a copy.
template <>
struct ComponentsT<int32_t> {
  using Component = int32_t;
  static constexpr int kCount = 1;
  static int32_t& at(int32_t& v, int) { return v; }
  static int32_t at(const int32_t& v, int) { return v; }
  static int32_t zero() { return 0; }
};
template <>
struct ComponentsT<float> {
  using Component = float;
  static constexpr int kCount = 1;
  static float& at(float& v, int) { return v; }
  static float at(const float& v, int) { return v; }
  static float zero() { return 0; }
};
template <>
struct ComponentsT<Vector2C> {
  using Component = float;
  static constexpr int kCount = 2;
  // An index past the end would fall through to the last component, so callers must stay below
  // kCount.
  static float& at(Vector2C& v, int i) { return i == 0 ? v.x : v.y; }
  static float at(const Vector2C& v, int i) { return i == 0 ? v.x : v.y; }
  static Vector2C zero() { return Vector2C(0, 0); }
};
template <>
struct ComponentsT<Vector3C> {
  using Component = float;
  static constexpr int kCount = 3;
  static float& at(Vector3C& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
  static float at(const Vector3C& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
  static Vector3C zero() { return Vector3C(0, 0, 0); }
};

template <class V>
void put_components(FieldWriterC& out, const V& v) {
  for (int i = 0; i < ComponentsT<V>::kCount; ++i) out.put(ComponentsT<V>::at(v, i));
}

// Bytes of a value chunk: value, step, min and max.
template <class V>
constexpr uint32_t value_record_size() {
  // Three values of kCount components and one step, at four bytes each: 4 x (3 x 1 + 1) = 16 for a
  // scalar, 28 for a two-vector and 40 for a three-vector.
  return 4 * (3 * ComponentsT<V>::kCount + 1);
}

template <class V>
V get_components(FieldRecordC& in) {
  // The components are filled one at a time through references, in the order put_components writes
  // them.
  V v = ComponentsT<V>::zero();
  for (int i = 0; i < ComponentsT<V>::kCount; ++i)
    ComponentsT<V>::at(v, i) = in.get<typename ComponentsT<V>::Component>();
  return v;
}

template <class V>
inline __attribute__((always_inline)) void clamp_components(V* v, const V& min, const V& max) {
  for (int i = 0; i < ComponentsT<V>::kCount; ++i)
    ComponentsT<V>::at(*v, i) = clamp_to(ComponentsT<V>::at(*v, i), ComponentsT<V>::at(min, i),
                                         ComponentsT<V>::at(max, i));
}

// A three-vector's components clamped side by side, as the loop above does
// them one by one: max(min, x) answers x unless min > x, and min(max, x)
// answers x unless max < x, so a NaN component passes through as there.
// The range's components are read four floats at a time from the first:
// the fourth, the object's padding, only fills a lane that is never stored.
static_assert(sizeof(Vector3C) == 24, "three floats after the table pointer, then padding");
template <>
inline __attribute__((always_inline)) void clamp_components(Vector3C* v, const Vector3C& min, const Vector3C& max) {
  typedef float LanesV __attribute__((vector_size(16)));
  const auto range = [](const Vector3C& from) {
    LanesV lanes;
    // Copies bytes 8 to 24 of the 24-byte object, so the read ends exactly at its end. memcpy also
    // avoids assuming the 16-byte alignment that x, behind the table pointer, need not have.
    std::memcpy(&lanes, &from.x, sizeof lanes);
    return lanes;
  };
  const LanesV value = {v->x, v->y, v->z, 0.0f};
  // The value must stay the second operand, as these instructions answer the second one when
  // either is NaN. With a range of 0 to 1, x = 3 gives max(0, 3) = 3 and then min(1, 3) = 1.
  const LanesV x = __builtin_ia32_minps(range(max), __builtin_ia32_maxps(range(min), value));
  v->x = x[0];
  v->y = x[1];
  v->z = x[2];
}

// 0x2000 for the integer kind up to 0x7000 for the text kind.
constexpr uint32_t value_chunk(int type) { return static_cast<uint32_t>(type + 1) << 12; }

}  // namespace

// ParamNumericT

template <class V, class Inc, int kType>
ParamNumericT<V, Inc, kType>::ParamNumericT()
    : value_(ComponentsT<V>::zero()),
      min_(ComponentsT<V>::zero()),
      max_(ComponentsT<V>::zero()),
      increment_(std::is_integral_v<Inc> ? Inc(0) : Inc(0.01f)) {
  // The zero range set above is not in force, because kParamDefault does not include the clamp
  // bit. Without that, each value would be forced to 0.
  create_controller(kType);
}

template <class V, class Inc, int kType>
ParamNumericT<V, Inc, kType>::ParamNumericT(EditableC* source)
    : ParamC(source),
      value_(ComponentsT<V>::zero()),
      min_(ComponentsT<V>::zero()),
      max_(ComponentsT<V>::zero()),
      increment_(std::is_integral_v<Inc> ? Inc(0) : Inc(0.01f)) {}

template <class V, class Inc, int kType>
ParamNumericT<V, Inc, kType>::ParamNumericT(GizmoC* parent, const char* name, const V& value,
                                            int id, int style, bool animatable, const V& min,
                                            const V& max, Inc increment)
    : ParamC(parent, name, id, style, animatable),
      value_(value),
      min_(min),
      max_(max),
      increment_(increment) {
  // Has to come before the test below, because store_range sets or clears the clamp flag which
  // that test reads.
  store_range(min, max);
  if (get_flags() & kParamClamp) clamp_components(&value_, min_, max_);
  create_controller(kType);
}

template <class V, class Inc, int kType>
ParamNumericT<V, Inc, kType>::~ParamNumericT() {}

template <class V, class Inc, int kType>
void ParamNumericT<V, Inc, kType>::assign(const ParamNumericT& o, bool deep) {
  // Copies the flags too, so the clamp bit travels together with the range it belongs to.
  assign_base(o, deep);
  value_ = o.value_;
  min_ = o.min_;
  max_ = o.max_;
  increment_ = o.increment_;
}

template <class V, class Inc, int kType>
void ParamNumericT<V, Inc, kType>::copy(const EditableC* other) {
  // The cast is unchecked: the caller must pass a parameter of the same kind. copy and restore
  // differ only in what assign does with the controller.
  if (other != this) assign(*static_cast<const ParamNumericT*>(other), true);
}

template <class V, class Inc, int kType>
void ParamNumericT<V, Inc, kType>::restore(const EditableC* other) {
  if (other != this) assign(*static_cast<const ParamNumericT*>(other), false);
}

template <class V, class Inc, int kType>
int ParamNumericT<V, Inc, kType>::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  // True nests the controller's chunks inside the header chunk, and read_chunk matches this by
  // passing kType to load_header.
  out.keep(save_header(saver, true));
  out.begin(value_chunk(kType), 1);
  // The order value, step, min, max is the file format; read_chunk must read the fields in the
  // same order.
  put_components(out, value_);
  out.put(increment_);
  put_components(out, min_);
  put_components(out, max_);
  out.end();
  return out.result();
}

template <class V, class Inc, int kType>
int ParamNumericT<V, Inc, kType>::load(FileLoaderC* loader) {
  return load_chunks(loader, [&](uint32_t id) { return read_chunk(loader, id); });
}

// Kept apart from load so that ParamIntC can handle its label chunks itself and pass the other ids
// on to this.
template <class V, class Inc, int kType>
int ParamNumericT<V, Inc, kType>::read_chunk(FileLoaderC* loader, uint32_t id) {
  if (id == kHeaderChunk) return load_header(loader, kType);
  // A chunk of another id is not an error; 0 lets the load loop go on to the next one.
  if (id != value_chunk(kType)) return 0;
  FieldRecordC in(loader, value_record_size<V>());
  V value = get_components<V>(in);
  Inc increment = in.get<Inc>();
  V min = get_components<V>(in);
  V max = get_components<V>(in);
  if (in.ok()) {
    // Assigned directly instead of through store_range, so the clamp bit read from the header
    // chunk stands even if the two bounds are equal.
    value_ = value;
    increment_ = increment;
    min_ = min;
    max_ = max;
  }
  return in.result();
}

template <class V, class Inc, int kType>
int ParamNumericT<V, Inc, kType>::get_type() {
  return kType;
}

template <class V, class Inc, int kType>
void ParamNumericT<V, Inc, kType>::set_increment(float increment) {
  if constexpr (std::is_integral_v<Inc>) increment_ = truncate_to_int(increment);
  else increment_ = increment;
}

template <class V, class Inc, int kType>
float ParamNumericT<V, Inc, kType>::get_increment() {
  return static_cast<float>(increment_);
}

template <class V, class Inc, int kType>
bool ParamNumericT<V, Inc, kType>::get_range(float* min, float* max) {
  // Each non-null array needs room for kCount floats. Integer bounds beyond 2^24 may be rounded:
  // 16777217 comes out as 16777216.
  for (int i = 0; i < ComponentsT<V>::kCount; ++i) {
    if (min) min[i] = static_cast<float>(ComponentsT<V>::at(min_, i));
    if (max) max[i] = static_cast<float>(ComponentsT<V>::at(max_, i));
  }
  // The range is written even when clamping is off, so a caller has to look at the answer before
  // applying it.
  return (get_flags() & kParamClamp) != 0;
}

template <class V, class Inc, int kType>
void ParamNumericT<V, Inc, kType>::store_range(const V& min, const V& max) {
  min_ = min;
  max_ = max;
  // Equal bounds mean no range at all. One differing component switches clamping on for the whole
  // vector: min (0, 0) and max (0, 1) limit y to 0 .. 1 and also pin x to 0.
  bool differ = false;
  for (int i = 0; i < ComponentsT<V>::kCount; ++i)
    differ = differ || ComponentsT<V>::at(min_, i) != ComponentsT<V>::at(max_, i);
  if (differ) add_flags(kParamClamp);
  else remove_flags(kParamClamp);
}

// The static value is replaced even when the parameter is animated. With a range of 0 to 10,
// setting 15 stores 10 both in value_ and in the key, since the key is built from the clamped
// field.
template <class V, class Inc, int kType>
int ParamNumericT<V, Inc, kType>::store_value(int time, const V& value) {
  value_ = value;
  if (get_flags() & kParamClamp) clamp_components(&value_, min_, max_);
  // Zeroed first, so channels past the value's components are handed over as 0. Integers are
  // stored in the key as floats.
  float key[kChannels] = {};
  for (int i = 0; i < ComponentsT<V>::kCount; ++i)
    key[i] = static_cast<float>(ComponentsT<V>::at(value_, i));
  store_key_values(kType, time, key);
  return report_change(time);
}

template <class V, class Inc, int kType>
template <class Kind>
void ParamNumericT<V, Inc, kType>::answer_value(int time, V* out) {
  // Asked once, as get_flags answers, like every other kind, so that a class
  // overriding it sees one behaviour everywhere.
  const uint32_t flags = this->template flags_of_kind<Kind>();
  // Null when the flag is off, when the track is of another type or when it has no keys; an
  // animated parameter without keys therefore still answers its static value.
  if (ControllerC* track = this->keyed_track(kType, flags)) {
    // Evaluated, clamped and stored once.
    V value = track->evaluate_kind(time, ComponentsT<V>::zero());
    // Needed although store_value clamps what it puts into keys: the range may have been changed
    // since, and store_range does not touch existing keys.
    if (flags & kParamClamp) clamp_components(&value, min_, max_);
    *out = value;
  } else {
    *out = value_;
  }
}

// The member definitions live in this source file, so other files can link only against the
// versions instantiated here. A new numeric kind needs its own line.
template class ParamNumericT<int32_t, int32_t, CONTROLLER_INT>;
template class ParamNumericT<float, float, CONTROLLER_FLOAT>;
template class ParamNumericT<Vector2C, float, CONTROLLER_VECTOR2>;
template class ParamNumericT<Vector3C, float, CONTROLLER_VECTOR3>;

// ParamIntC

ParamIntC::ParamIntC() {}
ParamIntC::ParamIntC(EditableC* source) : ParamNumericT(source) {}
ParamIntC::ParamIntC(GizmoC* parent, const char* name, int value, int id, int style,
                     bool animatable, int min, int max, int increment)
    : ParamNumericT(parent, name, value, id, style, animatable, min, max, increment) {}
ParamIntC::~ParamIntC() {}

// A failed allocation of the object answers null, which the caller has to test; the other create
// functions work the same way.
ParamIntC* ParamIntC::create() { return new (std::nothrow) ParamIntC; }
ParamIntC* ParamIntC::create_from(EditableC* source) {
  return new (std::nothrow) ParamIntC(source);
}

void ParamIntC::copy(const EditableC* other) {
  ParamNumericT::copy(other);
  // Runs even when other is this object, which does no harm: assigning a vector to itself leaves
  // it as it was.
  labels_ = static_cast<const ParamIntC*>(other)->labels_;
}

void ParamIntC::restore(const EditableC* other) {
  ParamNumericT::restore(other);
  // Labels are copied in full on restore as well; only the controller can be shared with a
  // snapshot.
  labels_ = static_cast<const ParamIntC*>(other)->labels_;
}

int ParamIntC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.keep(ParamNumericT::save(saver));
  // One chunk per label, written after the value chunk; a parameter without labels writes none.
  for (const LabelS& label : labels_) {
    out.begin(kLabelChunk, 1);
    out.put_string(label.name.c_str());
    out.put(label.value);
    out.end();
  }
  return out.result();
}

int ParamIntC::read_label(FileLoaderC* loader) {
  FieldReaderC in(loader);
  char name[kNameCapacity];
  in.get_string(name, sizeof name);
  int32_t value = in.get<int32_t>();
  // Goes through the sorted insert, so the order of labels in the file does not matter and a
  // repeated value takes the last name read. Labels already in the list are kept.
  if (in.ok()) add_label(value, name);
  return in.result();
}

int ParamIntC::load(FileLoaderC* loader) {
  return load_chunks(loader, [&](uint32_t id) {
    // Labels are caught here because read_chunk would answer 0 for their id and they would be
    // lost.
    return id == kLabelChunk ? read_label(loader) : read_chunk(loader, id);
  });
}

void ParamIntC::set_min_max(int min, int max) { store_range(min, max); }
int ParamIntC::get_min() { return min_; }
int ParamIntC::get_max() { return max_; }
void ParamIntC::clear_labels() { labels_.clear(); }

template <class Name>
void ParamIntC::put_label(int value, const Name& name) {
  // Keeps the list in ascending order with one label per value, which the binary search depends
  // on. With labels 1, 5 and 9, putting 5 renames that entry, while putting 7 finds 9 and inserts
  // before it.
  auto at = std::lower_bound(labels_.begin(), labels_.end(), value,
                             [](const LabelS& label, int v) { return label.value < v; });
  if (at != labels_.end() && at->value == value) at->name = name;
  else labels_.emplace(at, value, name);
}

void ParamIntC::set_label(int value, const std::string& name) { put_label(value, name); }
// The null test picks between two const char pointers, so put_label never builds a std::string
// from null.
void ParamIntC::add_label(int value, const char* name) { put_label(value, name ? name : ""); }
int ParamIntC::get_label_count() { return static_cast<int>(labels_.size()); }

const char* ParamIntC::get_label_name(int index) {
  if (index < 0 || index >= get_label_count()) return nullptr;
  // The pointer refers to the stored string, so adding, renaming or removing labels can invalidate
  // it.
  return labels_[index].name.c_str();
}

int ParamIntC::get_label_value(int index) {
  // Since 0 can also be a real label value, callers should check the index against
  // get_label_count.
  if (index < 0 || index >= get_label_count()) return 0;
  return labels_[index].value;
}

void ParamIntC::remove_label(int value) {
  // Values are unique in the list, so the first match is the only one. A value without a label
  // changes nothing.
  auto at = std::find_if(labels_.begin(), labels_.end(),
                         [value](const LabelS& label) { return label.value == value; });
  if (at != labels_.end()) labels_.erase(at);
}

// The pointer is dereferenced without a test, so value must not be null; the float and vector
// versions have the same precondition.
int ParamIntC::set_value(int time, const int* value) { return store_value(time, *value); }
// Naming the exact class lets flags_of_kind read the field directly, while an object of a derived
// class is still asked through get_flags.
void ParamIntC::get_value(int time, int* out) { answer_value<ParamIntC>(time, out); }

ParamIntC* new_param_int(GizmoC* parent, const char* name, int value, int id, int style,
                         bool animatable, int min, int max, int increment) {
  // with_controller covers both failures: a null parameter passes straight through, and one that
  // has no controller is released and answered as null.
  return with_controller(new (std::nothrow) ParamIntC(parent, name, value, id, style, animatable,
                                                      min, max, increment));
}

// ParamFloatC

ParamFloatC::ParamFloatC() {}
ParamFloatC::ParamFloatC(EditableC* source) : ParamNumericT(source) {}
ParamFloatC::ParamFloatC(GizmoC* parent, const char* name, float value, int id, int style,
                         bool animatable, float min, float max, float increment)
    : ParamNumericT(parent, name, value, id, style, animatable, min, max, increment) {}
ParamFloatC::~ParamFloatC() {}

ParamFloatC* ParamFloatC::create() { return new (std::nothrow) ParamFloatC; }
ParamFloatC* ParamFloatC::create_from(EditableC* source) {
  return new (std::nothrow) ParamFloatC(source);
}

void ParamFloatC::set_range(float min, float max) { store_range(min, max); }
float ParamFloatC::get_min() { return min_; }
float ParamFloatC::get_max() { return max_; }
int ParamFloatC::set_value(int time, const float* value) { return store_value(time, *value); }
void ParamFloatC::get_value(int time, float* out) { answer_value<ParamFloatC>(time, out); }

ParamFloatC* new_param_float(GizmoC* parent, const char* name, float value, int id, int style,
                             bool animatable, float min, float max, float increment) {
  return with_controller(new (std::nothrow) ParamFloatC(parent, name, value, id, style, animatable,
                                                        min, max, increment));
}

// ParamVectorT, ParamVector2C, ParamVector3C

template <class V, int kType, class Self>
ParamVectorT<V, kType, Self>::~ParamVectorT() {}

template <class V, int kType, class Self>
EditableC* ParamVectorT<V, kType, Self>::create() {
  // Self is the concrete vector class, so this one definition creates the right type for both.
  return new (std::nothrow) Self;
}

template <class V, int kType, class Self>
EditableC* ParamVectorT<V, kType, Self>::create_from(EditableC* source) {
  return new (std::nothrow) Self(source);
}

template <class V, int kType, class Self>
void ParamVectorT<V, kType, Self>::set_range(const V* min, const V* max) {
  const V zero = ComponentsT<V>::zero();
  // If both pointers are null, the bounds are equal and store_range turns clamping off; a single
  // null leaves the other bound facing zero.
  this->store_range(min ? *min : zero, max ? *max : zero);
}

template <class V, int kType, class Self>
const V* ParamVectorT<V, kType, Self>::get_min() {
  // Points into this object, so a later set_range shows through the pointer, and it must not
  // outlive the parameter.
  return &this->min_;
}

template <class V, int kType, class Self>
const V* ParamVectorT<V, kType, Self>::get_max() {
  return &this->max_;
}

template <class V, int kType, class Self>
int ParamVectorT<V, kType, Self>::set_value(int time, const V* value) {
  return this->store_value(time, *value);
}

template <class V, int kType, class Self>
void ParamVectorT<V, kType, Self>::get_value(int time, V* out) {
  this->template answer_value<Self>(time, out);
}

ParamVector2C::~ParamVector2C() {}
ParamVector3C::~ParamVector3C() {}

template class ParamVectorT<Vector2C, CONTROLLER_VECTOR2, ParamVector2C>;
template class ParamVectorT<Vector3C, CONTROLLER_VECTOR3, ParamVector3C>;

namespace {

// The vector factories: null vectors count as zero.
template <class P, class V>
P* new_vector_param(GizmoC* parent, const char* name, const V* value, int id, int style,
                    bool animatable, const V* min, const V* max, float increment) {
  // Leaving out both bounds gives a range of zero to zero, which the constructor treats as no
  // clamping, so the given value is kept as it is.
  const V zero = ComponentsT<V>::zero();
  return with_controller(new (std::nothrow) P(parent, name, value ? *value : zero, id, style,
                                               animatable, min ? *min : zero, max ? *max : zero,
                                               increment));
}

}  // namespace

ParamVector2C* new_param_vector2(GizmoC* parent, const char* name, const Vector2C* value, int id,
                                 int style, bool animatable, const Vector2C* min,
                                 const Vector2C* max, float increment) {
  return new_vector_param<ParamVector2C>(parent, name, value, id, style, animatable, min, max,
                                         increment);
}

ParamVector3C* new_param_vector3(GizmoC* parent, const char* name, const Vector3C* value, int id,
                                 int style, bool animatable, const Vector3C* min,
                                 const Vector3C* max, float increment) {
  return new_vector_param<ParamVector3C>(parent, name, value, id, style, animatable, min, max,
                                         increment);
}

// ParamColorC

ParamColorC::ParamColorC() { create_controller(CONTROLLER_COLOR); }
ParamColorC::ParamColorC(EditableC* source) : ParamC(source) {}
ParamColorC::ParamColorC(GizmoC* parent, const char* name, const ColorC& value, int id, int style,
                         bool animatable)
    : ParamC(parent, name, id, style, animatable), value_(value) {
  create_controller(CONTROLLER_COLOR);
}
ParamColorC::~ParamColorC() {}

ParamColorC* ParamColorC::create() { return new (std::nothrow) ParamColorC; }
ParamColorC* ParamColorC::create_from(EditableC* source) {
  return new (std::nothrow) ParamColorC(source);
}

void ParamColorC::assign(const ParamColorC& o, bool deep) {
  assign_base(o, deep);
  // The value is the one field of its own to copy, since range and increment are constants for
  // colours.
  value_ = o.value_;
}

void ParamColorC::copy(const EditableC* other) {
  if (other != this) assign(*static_cast<const ParamColorC*>(other), true);
}

void ParamColorC::restore(const EditableC* other) {
  if (other != this) assign(*static_cast<const ParamColorC*>(other), false);
}

int ParamColorC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.keep(save_header(saver, true));
  out.begin(kColorChunk, 1);
  // Red, green, blue, alpha is the stored order; load reads the same four floats as a record of 16
  // bytes.
  out.put(value_.r);
  out.put(value_.g);
  out.put(value_.b);
  out.put(value_.a);
  out.end();
  return out.result();
}

int ParamColorC::load(FileLoaderC* loader) {
  return load_chunks(loader, [&](uint32_t id) {
    if (id == kHeaderChunk) return load_header(loader, CONTROLLER_COLOR);
    if (id != kColorChunk) return 0;
    FieldRecordC in(loader, 16);
    float r = in.get<float>();
    float g = in.get<float>();
    float b = in.get<float>();
    float a = in.get<float>();
    // Assigned in one step after all four reads, so a failed record cannot leave a mix of old and
    // new channels.
    if (in.ok()) value_ = ColorC(r, g, b, a);
    return in.result();
  });
}

int ParamColorC::get_type() { return 5; }
void ParamColorC::set_increment(float) {}
float ParamColorC::get_increment() { return kColorIncrement; }

bool ParamColorC::get_range(float* min, float* max) {
  for (int c = 0; c < 4; ++c) {
    if (min) min[c] = 0.0f;
    if (max) max[c] = 1.0f;
  }
  // True whatever the clamp flag says, because set_value and keyed reads limit colours without
  // consulting it. Non-null arrays need room for four floats.
  return true;
}

int ParamColorC::set_value(int time, const ColorC* value) {
  // The colour (1.5, 0.5, -0.2, 1) is stored as (1, 0.5, 0, 1), and the key below receives these
  // limited channels, not the caller's.
  value_ = clamped_color(*value);
  const float key[kChannels] = {value_.r, value_.g, value_.b, value_.a};
  store_key_values(CONTROLLER_COLOR, time, key);
  return report_change(time);
}

void ParamColorC::get_value(int time, ColorC* out) {
  // The evaluated colour is clamped again on the way out; without usable keys the static colour is
  // answered as stored.
  if (ControllerC* track = keyed_track(CONTROLLER_COLOR, flags_of_kind<ParamColorC>())) {
    *out = clamped_color(track->evaluate_kind(time, ColorC(0, 0, 0, 0)));
  } else {
    *out = value_;
  }
}

ParamColorC* new_param_color(GizmoC* parent, const char* name, const ColorC* value, int id,
                             int style, bool animatable) {
  // A missing colour becomes black with alpha 1, unlike the vector factories, where null means
  // zero in all components.
  return with_controller(new (std::nothrow) ParamColorC(
      parent, name, value ? *value : ColorC(0, 0, 0, 1), id, style, animatable));
}

// ParamTextC

ParamTextC::ParamTextC() {}
ParamTextC::ParamTextC(EditableC* source) : ParamC(source) {}
// Passes false for animatable and creates no controller, so the text is the same at all times.
ParamTextC::ParamTextC(GizmoC* parent, const char* name, const char* text, int id, int style)
    : ParamC(parent, name, id, style, false), text_(text ? text : "") {}
ParamTextC::~ParamTextC() {}

ParamTextC* ParamTextC::create() { return new (std::nothrow) ParamTextC; }
ParamTextC* ParamTextC::create_from(EditableC* source) {
  return new (std::nothrow) ParamTextC(source);
}

void ParamTextC::copy(const EditableC* other) {
  if (other == this) return;
  const ParamTextC& o = *static_cast<const ParamTextC*>(other);
  // Just the base fields: assign_base would also copy or share a controller, which this kind does
  // not create.
  copy_base(o);
  text_ = o.text_;
}

// There is no track to share, so restoring is the same as copying.
void ParamTextC::restore(const EditableC* other) { copy(other); }

int ParamTextC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.keep(save_header(saver, false));
  out.begin(kTextChunk, 1);
  // Cut to kMaxTextLength bytes, so that the text and its terminator fit the buffer in load, which
  // is one byte larger.
  if (out.ok()) out.keep(saver->write_string(text_.substr(0, kMaxTextLength).c_str()));
  out.end();
  return out.result();
}

int ParamTextC::load(FileLoaderC* loader) {
  return load_chunks(loader, [&](uint32_t id) {
    // CONTROLLER_NONE stops load_header after the two fields, matching the false passed to
    // save_header.
    if (id == kHeaderChunk) return load_header(loader, CONTROLLER_NONE);
    FieldReaderC in(loader);
    if (id == kTextChunk) {
      char text[kMaxTextLength + 1];
      in.get_string(text, sizeof text);
      // The old text stays in place when the string could not be read.
      if (in.ok()) text_ = text;
    }
    return in.result();
  });
}

int ParamTextC::get_type() { return 6; }
void ParamTextC::set_increment(float) {}
float ParamTextC::get_increment() { return 1.0f; }
bool ParamTextC::get_range(float*, float*) { return false; }

int ParamTextC::set_value(int time, const char* text) {
  text_ = text ? text : "";
  // The time serves only the report to the parent; the text itself is replaced for all times.
  return report_change(time);
}

const char* ParamTextC::get_value(int, char* buffer, int size) {
  if (buffer && size > 0) {
    // One byte is kept for the terminator: "hello" with size 4 copies min(5, 3) = 3 bytes and
    // gives "hel". The test for size > 0 above keeps the subtraction from wrapping around.
    size_t length = std::min(text_.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text_.data(), length);
    buffer[length] = 0;
  }
  // Answers the full text even if the buffer took just a part of it. The pointer holds until the
  // text is next changed.
  return text_.c_str();
}

ParamTextC* new_param_text(GizmoC* parent, const char* name, const char* text, int id, int style) {
  // Returned without with_controller, which would release the parameter and answer null, since a
  // text parameter starts without a controller.
  return new (std::nothrow) ParamTextC(parent, name, text, id, style);
}
