// The six value kinds of parameters: integer (with labels), float, two- and
// three-vectors, colour and text, and the factories plug-ins create them
// with. Every kind but text holds a static value and a key track of its own
// value type; get_value answers the track while the parameter is animated
// and the track has keys. The file kind lives in param_file.h. The order of
// the virtual operations is the binary interface with plug-in modules; add
// nothing in between.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model/param.h"
#include "engine/model/value_types.h"

// The numeric kinds share one shape: a value of type V, its range and an
// edit step of type Inc; the kinds below add their own operations. Values of
// several components are clamped per component.
template <class V, class Inc, int kType>
class ParamNumericT : public ParamC {
 public:
  // Base fields, value, range, step and duplicates of the other's keys.
  void copy(const EditableC* other) override;
  // The same with the other's controller shared.
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // Stored values are taken as stored, unclamped.
  int load(FileLoaderC* loader) override;
  int get_type() override;
  // An integer step is truncated toward zero; values outside the int range
  // saturate.
  void set_increment(float increment) override;
  float get_increment() override;
  // min and max receive one float per component.
  bool get_range(float* min, float* max) override;

 protected:
  ParamNumericT();
  explicit ParamNumericT(EditableC* source);
  // The factories' constructor: range first, then the value, clamped when
  // clamping is on.
  ParamNumericT(GizmoC* parent, const char* name, const V& value, int id, int style,
                bool animatable, const V& min, const V& max, Inc increment);
  ~ParamNumericT() override;

  // Clamping is on exactly when min and max differ.
  void store_range(const V& min, const V& max);
  // The static value (clamped when clamping is on), the key at that time
  // when animated, and the report.
  int store_value(int time, const V& value);
  // Kind is the class whose get_value asks.
  template <class Kind>
  [[gnu::always_inline]] inline void answer_value(int time, V* out);
  void assign(const ParamNumericT& other, bool deep);
  // Chunk 0x1000 and the value chunk; other ids are skipped.
  int read_chunk(FileLoaderC* loader, uint32_t id);

  V value_;
  V min_;
  V max_;
  Inc increment_;
};

class ParamIntC : public ParamNumericT<int32_t, int32_t, 1> {
 public:
  ParamIntC();
  explicit ParamIntC(EditableC* source);
  ParamIntC(GizmoC* parent, const char* name, int value, int id, int style, bool animatable,
            int min, int max, int increment);

  ParamIntC* create() override;
  ParamIntC* create_from(EditableC* source) override;
  // The numeric fields and the whole label list.
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // A label name of 256 characters or more ends the load with 5.
  int load(FileLoaderC* loader) override;

  // Clamping is on exactly when min and max differ.
  virtual void set_min_max(int min, int max);
  virtual int get_min();
  virtual int get_max();
  virtual void clear_labels();
  // Replaces the name of the label with that value, or inserts a new label
  // so that the list stays sorted by value.
  virtual void set_label(int value, const std::string& name);
  virtual void add_label(int value, const char* name);
  virtual int get_label_count();
  // Null for an index out of range.
  virtual const char* get_label_name(int index);
  // 0 for an index out of range.
  virtual int get_label_value(int index);
  // Nothing when no label has that value.
  virtual void remove_label(int value);
  virtual int set_value(int time, const int* value);
  virtual void get_value(int time, int* out);

 protected:
  ~ParamIntC() override;

 private:
  struct LabelS {
    int32_t value;
    std::string name;
  };
  int read_label(FileLoaderC* loader);
  // set_label for a name of either kind, which is copied once, into the label.
  template <class Name>
  void put_label(int value, const Name& name);

  // In model pool blocks: a list of a label or two for each integer
  // parameter an effect makes.
  std::vector<LabelS, BlockAllocatorT<LabelS>> labels_;
};

class ParamFloatC : public ParamNumericT<float, float, 2> {
 public:
  ParamFloatC();
  explicit ParamFloatC(EditableC* source);
  ParamFloatC(GizmoC* parent, const char* name, float value, int id, int style, bool animatable,
              float min, float max, float increment);

  ParamFloatC* create() override;
  ParamFloatC* create_from(EditableC* source) override;

  // Clamping is on exactly when min and max differ.
  virtual void set_range(float min, float max);
  virtual float get_min();
  virtual float get_max();
  virtual int set_value(int time, const float* value);
  virtual void get_value(int time, float* out);

 protected:
  ~ParamFloatC() override;
};

// The two vector kinds differ only in their vector type; Self is the kind.
template <class V, int kType, class Self>
class ParamVectorT : public ParamNumericT<V, float, kType> {
 public:
  ParamVectorT() {}
  explicit ParamVectorT(EditableC* source) : ParamNumericT<V, float, kType>(source) {}
  ParamVectorT(GizmoC* parent, const char* name, const V& value, int id, int style,
               bool animatable, const V& min, const V& max, float increment)
      : ParamNumericT<V, float, kType>(parent, name, value, id, style, animatable, min, max,
                                       increment) {}

  EditableC* create() override;
  EditableC* create_from(EditableC* source) override;

  // Clamping is off when the two vectors are equal, on otherwise; null
  // counts as zero.
  virtual void set_range(const V* min, const V* max);
  virtual const V* get_min();
  virtual const V* get_max();
  virtual int set_value(int time, const V* value);
  virtual void get_value(int time, V* out);

 protected:
  ~ParamVectorT() override;
};

class ParamVector2C : public ParamVectorT<Vector2C, 3, ParamVector2C> {
 public:
  using ParamVectorT::ParamVectorT;

 protected:
  ~ParamVector2C() override;
};

class ParamVector3C : public ParamVectorT<Vector3C, 4, ParamVector3C> {
 public:
  using ParamVectorT::ParamVectorT;

 protected:
  ~ParamVector3C() override;
};

// Channels always lie in 0 .. 1.
class ParamColorC : public ParamC {
 public:
  ParamColorC();
  explicit ParamColorC(EditableC* source);
  // The colour is stored as given, not clamped.
  ParamColorC(GizmoC* parent, const char* name, const ColorC& value, int id, int style,
              bool animatable);

  ParamColorC* create() override;
  ParamColorC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;
  int get_type() override;
  // Ignored: the step is 1/256.
  void set_increment(float increment) override;
  float get_increment() override;
  // Four floats each: zeros and ones; always true.
  bool get_range(float* min, float* max) override;

  virtual int set_value(int time, const ColorC* value);
  virtual void get_value(int time, ColorC* out);

 protected:
  ~ParamColorC() override;

 private:
  void assign(const ParamColorC& other, bool deep);

  ColorC value_{0, 0, 0, 1};
};

// Never animated and without controller; texts are saved with at most
// kMaxTextLength characters.
class ParamTextC : public ParamC {
 public:
  static constexpr uint32_t kMaxTextLength = 1024;

  ParamTextC();
  explicit ParamTextC(EditableC* source);
  ParamTextC(GizmoC* parent, const char* name, const char* text, int id, int style);

  ParamTextC* create() override;
  ParamTextC* create_from(EditableC* source) override;
  void copy(const EditableC* other) override;
  void restore(const EditableC* other) override;
  int save(FileSaverC* saver) override;
  // A stored text of more than kMaxTextLength characters ends the load with 5.
  int load(FileLoaderC* loader) override;
  int get_type() override;
  void set_increment(float increment) override;
  float get_increment() override;
  bool get_range(float* min, float* max) override;

  // Null is taken as the empty text.
  virtual int set_value(int time, const char* text);
  // Copies at most size - 1 characters and a terminator into a non-null
  // buffer (nothing when size is 0 or less); answers the whole text.
  virtual const char* get_value(int time, char* buffer, int size);

 protected:
  ~ParamTextC() override;

 private:
  std::string text_;
};

// Each answers the new parameter, or null when allocation fails. The
// parameter is not added to the gizmo.
ParamIntC* new_param_int(GizmoC* parent, const char* name, int value, int id, int style,
                         bool animatable, int min, int max, int increment);
ParamFloatC* new_param_float(GizmoC* parent, const char* name, float value, int id, int style,
                             bool animatable, float min, float max, float increment);
// Null vectors count as zero.
ParamVector2C* new_param_vector2(GizmoC* parent, const char* name, const Vector2C* value, int id,
                                 int style, bool animatable, const Vector2C* min,
                                 const Vector2C* max, float increment);
ParamVector3C* new_param_vector3(GizmoC* parent, const char* name, const Vector3C* value, int id,
                                 int style, bool animatable, const Vector3C* min,
                                 const Vector3C* max, float increment);
// The colour is stored as given, not clamped; null gives opaque black.
ParamColorC* new_param_color(GizmoC* parent, const char* name, const ColorC* value, int id,
                             int style, bool animatable);
ParamTextC* new_param_text(GizmoC* parent, const char* name, const char* text, int id, int style);
