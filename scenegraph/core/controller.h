// The animation bases as far as Object needs them: a controller drives one
// object (plain back-pointer) and holds the rest of its chain (counted next).
// The animation library extends both classes.
#pragma once
#include "scenegraph/core/object.h"

class Controller : public Object {
  QB_OBJECT_TYPE(Controller)

  // Stores the driven object; the controller does not own it.
  virtual void SetObject(Object* object) { object_ = object; }
  virtual bool Update(float time) = 0;

  Object* GetObject() const { return object_; }
  Controller* GetNext() const { return next_.Get(); }
  void SetNext(Controller* next) { next_ = next; }

 protected:
  Controller() = default;
  ~Controller() override = default;

  // Stream classes resolve these links into the fields directly.
  Object*& ObjectLink() { return object_; }
  CountedRef<Controller>& NextLink() { return next_; }

 private:
  // Object walks and relinks chains.
  friend class Object;

  Object* object_ = nullptr;
  CountedRef<Controller> next_;
};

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
