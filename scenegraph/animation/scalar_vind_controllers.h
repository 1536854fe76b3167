// The timeline controllers of one scalar or colour member: a float
// (optionally an angle), an integer or boolean (optionally with named
// values) and an RGB colour. Each keeps its raw keys, publishes a player
// parameter of its kind with a key track built from them, and on every
// update writes the parameter's value (for Bezier keys, the curve through
// the parameter's key values) into the member.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "scenegraph/animation/bezier.h"
#include "scenegraph/animation/raw_keys.h"
#include "scenegraph/core/controller.h"

class ParamC;

// Raw-key records of the float and integer tracks.
struct ScalarKey {
  float time;
  float value;
};
struct ScalarTcbKey {
  float time;
  float value;
  float easeIn, easeOut, tension, continuity, bias;
};
struct ScalarBezierKey {
  float time;
  float value;
  uint32_t flags;
  BezierHandle in, out;
};
static_assert(sizeof(ScalarKey) == 8 && sizeof(ScalarTcbKey) == 28 && sizeof(ScalarBezierKey) == 36);
inline constexpr RawKeySizes kScalarKeySizes = {8, 8, 28, 36};

// Raw-key records of the colour track (r, g, b, a).
struct ColorKey {
  float time;
  float color[4];
};
struct ColorTcbKey {
  float time;
  float color[4];
  float easeIn, easeOut, tension, continuity, bias;
};
struct ColorBezierKey {
  float time;
  float color[4];
  uint32_t flags;
  BezierHandle in[4], out[4];
};
static_assert(sizeof(ColorKey) == 20 && sizeof(ColorTcbKey) == 40 && sizeof(ColorBezierKey) == 120);
inline constexpr RawKeySizes kColorKeySizes = {20, 20, 40, 120};

// What the three share: the raw keys, the time range, the export and the
// steps of the parameter build and the update. Not a stream class of its own.
class KeyedVindController : public VindController {
 public:
  virtual RawKeys* GetRawKeys() const { return rawKeys_.get(); }
  // Takes the keys; null drops them.
  // The keys are taken in time order.
  virtual void SetRawKeys(std::unique_ptr<RawKeys> keys) {
    if (keys) keys->SortByTime();
    rawKeys_ = std::move(keys);
  }

  // The smallest and largest raw-key time; both 0 without raw keys.
  void ComputeTimeRange() override;
  bool ReservedQuery() override { return false; }
  // With the player link and raw keys: builds the parameter (1 when it
  // cannot) and publishes it under the track name; 0 otherwise.
  int32_t ExportParameters(PlayerContext* context) override;

 protected:
  KeyedVindController() = default;
  ~KeyedVindController() override = default;

  // The published parameter for this controller's pair, or null.
  ParamC* PublishedParameter() const;
  // The controlled object's member of that kind under the parameter ID, or
  // null. The first miss of a controller says so on the debugger output.
  void* FindMember(ParamKind kind);
  // A player key track of the value type with one key per raw key when the
  // timing check passes (none when it fails); set_values(i, key) fills key
  // i's channels. Null without raw keys or a time context.
  template <class SetValues>
  ControllerC* BuildTrack(int32_t value_type, SetValues&& set_values);
  // Attaches a track with keys to the parameter (flags 0x380); releases an
  // empty one.
  static void AttachOrRelease(ParamC* param, ControllerC* track);
  // The Bezier curve at the scene ticks, mapped by the out-of-range types,
  // through the parameter's key track; components values. False when the
  // keys are not Bezier keys or the track does not match them.
  bool EvaluateBezier(ParamC* param, int32_t ticks, int32_t components, float* out) const;
  // The dump of a concrete class C: the raw and published key counts over
  // the VindController part.
  template <class C>
  DumpTree* DumpKeyed(C* object, bool expand);

  std::unique_ptr<RawKeys> rawKeys_;

 private:
  bool missReported_ = false;
};

class FloatVindController : public KeyedVindController {
  QB_OBJECT_STREAMED(FloatVindController)

  // Value styles: a plain value, an angle (radians in the member, degrees
  // in the parameter), a plain value shown with the angle's style.
  static constexpr int32_t PLAIN = 0;
  static constexpr int32_t ANGLE = 1;
  static constexpr int32_t ANGLE_STYLED = 2;

  FloatVindController() = default;

  // Angle style: every raw value (and Bezier handle value) times 180/π.
  virtual void ConvertRawKeysToDegrees();
  virtual void SetValueStyle(int32_t style) { valueStyle_ = style; }
  virtual int32_t GetValueStyle() const { return valueStyle_; }

  ParamC* BuildPlayerParameter() override;
  bool Update(float time) override;

 protected:
  ~FloatVindController() override = default;

 private:
  static constexpr auto Fields();

  int32_t valueStyle_ = PLAIN;
};

class IntVindController : public KeyedVindController {
  QB_OBJECT_STREAMED(IntVindController)

  // Value styles: an integer, an integer with named values, a boolean byte.
  static constexpr int32_t PLAIN = 0;
  static constexpr int32_t NAMED = 1;
  static constexpr int32_t BOOLEAN = 2;

  IntVindController() = default;

  virtual void SetValueStyle(int32_t style) { valueStyle_ = style; }
  virtual int32_t GetValueStyle() const { return valueStyle_; }
  // False, nothing changed, when the value already has a name.
  virtual bool AddLabel(int32_t value, const std::string& name);
  virtual bool AddLabel(int32_t value, const char* name);
  virtual int32_t LabelCount() const { return static_cast<int32_t>(labels_.size()); }
  // By ascending value; "" and 0 for an index outside the map.
  virtual const char* GetLabelName(int32_t index) const;
  virtual int32_t GetLabelValue(int32_t index) const;
  // False for an index outside the map.
  virtual bool RemoveLabel(int32_t index);

  ParamC* BuildPlayerParameter() override;
  bool Update(float time) override;

 protected:
  ~IntVindController() override = default;

 private:
  // The label at an index of the value order, or end().
  std::map<int32_t, std::string>::const_iterator LabelAt(int32_t index) const;
  static constexpr auto Fields();

  int32_t valueStyle_ = PLAIN;
  std::map<int32_t, std::string> labels_;
};

class ColorRGBVindController : public KeyedVindController {
  QB_OBJECT_STREAMED(ColorRGBVindController)

  ColorRGBVindController() = default;

  ParamC* BuildPlayerParameter() override;
  bool Update(float time) override;

 protected:
  ~ColorRGBVindController() override = default;
};
