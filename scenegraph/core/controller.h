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
  float MapAppTime(float time) const;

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

  Object* object_ = nullptr;
  CountedRef<Controller> next_;
};

// Controller::Update (time) of the controller and every one after it in its
// chain, head first, whatever their modes.
void UpdateControllerChain(Controller* first, float time);

class VindController : public Controller {
  QB_OBJECT_TYPE(VindController)

  // The ID of the driven member in the controlled object's parameter map.
  int32_t GetParameterId() const { return parameter_id_; }
  void SetParameterId(int32_t id) { parameter_id_ = id; }

 protected:
  VindController() = default;
  ~VindController() override = default;

 private:
  int32_t parameter_id_ = 0;
};
