// The animation base as far as Object needs it: a controller drives one
// object (plain back-pointer), holds the rest of its chain (counted next),
// maps the application time into its own range and says in which pass of a
// frame a Spatial runs it. The concrete controllers live in the animation
// library; Object walks and relinks chains, so the base stays here.
#pragma once
#include "scenegraph/core/object.h"

class Controller : public Object {
  QB_OBJECT_LINKED(Controller)

  // repeat: how times outside [minTime, maxTime] are treated.
  static constexpr int32_t CLAMP = 0;
  static constexpr int32_t WRAP = 1;
  static constexpr int32_t CYCLE = 2;
  // mode: the frame pass that runs the controller.
  static constexpr int32_t PREPROCESS = 0;
  static constexpr int32_t TRANSFORM = 1;
  static constexpr int32_t POSTPROCESS = 2;

  // Stores the driven object; the controller does not own it.
  virtual void SetObject(Object* object) { object_ = object; }
  // The value returned is not used by any runner.
  virtual bool Update(float time) = 0;

  // The application time scaled, shifted and brought into the range.
  // Inline for the clamped range, which every keyed update asks for.
  float MapAppTime(float time) const {
    const float t = time * frequency + phase;
    if (repeat != CLAMP) return MapRepeatedTime(t);
    if (t < minTime) return minTime;
    return t <= maxTime ? t : maxTime;
  }

  Object* GetObject() const { return object_; }
  Controller* GetNext() const { return next_.Get(); }
  void SetNext(Controller* next) { next_ = next; }

  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // Stored values outside the keyword lists stay as they are.
  int32_t repeat = CLAMP;
  float minTime = 0.0f;
  float maxTime = 0.0f;
  float phase = 0.0f;
  float frequency = 1.0f;
  // Not streamed; concrete controllers leave their object alone while false.
  bool active = true;
  int32_t mode = TRANSFORM;

 protected:
  Controller() = default;
  ~Controller() override = default;

 private:
  // Object walks and relinks chains.
  friend class Object;
  // MapAppTime for a wrapped or cycled range, t already scaled and shifted.
  float MapRepeatedTime(float t) const;
  // The stored fields and the two links.
  static constexpr auto Fields();

  Object* object_ = nullptr;
  CountedRef<Controller> next_;
};

// Controller::Update (time) of the controller and every one after it in its
// chain, head first, whatever their modes.
void UpdateControllerChain(Controller* first, float time);

class ControllerC;
class ParamC;

// The key times of a raw-key list as the timing check reads them: count
// records of stride bytes, each starting with its time as a float (seconds).
struct RawKeyTimes {
  const uint8_t* first = nullptr;
  int32_t count = 0;
  int32_t stride = 0;

  float TimeAt(int32_t i) const;
};

// The base of the timeline controllers: each drives one member of its
// object, entered under its parameter ID, from a key track that came with
// the scene and is published as a player parameter that the composition may
// re-key. minTime and maxTime (seconds) are its key range.
class VindController : public Controller {
  QB_OBJECT_LINKED(VindController)

  // Key types.
  static constexpr int32_t HOLD = 0;
  static constexpr int32_t LINEAR = 1;
  static constexpr int32_t TCB = 2;
  static constexpr int32_t BEZIER = 3;
  // Sides of the out-of-range types.
  static constexpr int16_t BEFORE = 0;
  static constexpr int16_t AFTER = 1;

  virtual void SetKeyType(int32_t type) { keyType_ = type; }
  virtual int32_t GetKeyType() const { return keyType_; }
  // 0 and 1 keep the end value, 2 and 3 repeat the key range. A side other
  // than BEFORE or AFTER is ignored (and reads as 0).
  virtual void SetORT(int16_t side, int32_t type);
  virtual int32_t GetORT(int16_t side) const;
  // Scene seconds as ticks of the published context's time context,
  // truncated and saturated (NaN gives 0); 0 without a context.
  virtual int32_t ToTicks(float seconds) const;
  // A tick outside the key range folded back into it on a repeating side.
  virtual int32_t MapTicksByORT(int32_t ticks) const;
  virtual void SetParamID(int32_t id) { paramID_ = id; }
  virtual int32_t GetParamID() const { return paramID_; }
  virtual void SetExposed(uint8_t exposed) { exposed_ = exposed; }
  virtual uint8_t IsExposed() const { return exposed_; }
  // minTime and maxTime from the raw keys.
  virtual void ComputeTimeRange() = 0;
  // A new player parameter owned by the caller, or null.
  virtual ParamC* BuildPlayerParameter() = 0;
  virtual bool ReservedQuery() = 0;
  // True when every key sits alone on a multiple of the player's tick
  // quantum. The first failing track of a pass shows the timing warning.
  virtual bool CheckTimingSync(const RawKeyTimes& keys);
  virtual void CopyORTTo(ControllerC* track) const;
  // Player key flags for the key type: hold, smooth (TCB) or linear.
  virtual uint32_t PlayerKeyFlags() const;
  // The name of the first object up the controlled-object links that is
  // not a timeline controller; null when there is none.
  virtual const char* GetTrackName() const;

  int32_t SubTrackCount() const { return static_cast<int32_t>(subTracks_.size()); }
  // Null beyond the list (and for a link the stream could not resolve).
  VindController* GetSubTrack(int32_t i) const;
  // The list takes no references: sub-tracks live as long as their stream.
  void SetSubTracks(std::vector<VindController*> tracks) { subTracks_ = std::move(tracks); }

 protected:
  VindController() = default;
  ~VindController() override = default;

 private:
  // The fixed part of the record, before the counted sub-track links.
  static constexpr auto Fields();

  int32_t keyType_ = LINEAR;
  int32_t ort_[2] = {0, 0};
  uint8_t exposed_ = 0;
  int32_t paramID_ = 0;
  std::vector<VindController*> subTracks_;
};
