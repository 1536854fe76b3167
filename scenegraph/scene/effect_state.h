// The base of the procedural scene effects: objects attached to a Spatial
// that draw something of their own where their owner is drawn. An effect
// belongs to one owner's chain (the owner holds the head, each effect the
// next) and points back at the owner; its own controllers run once per frame
// in the owner's transform refresh, before the owner's TRANSFORM ones.
// Concrete effects live in the effects library.
#pragma once
#include "scenegraph/core/object.h"

class Spatial;

class EffectState : public Object {
  QB_OBJECT_LINKED(EffectState)

  // The effect types of the concrete classes.
  static constexpr int32_t MODEL = 0;
  static constexpr int32_t BILLBOARD = 1;
  static constexpr int32_t STREAM = 2;
  static constexpr int32_t METABALLS = 3;
  static constexpr int32_t SPIKES = 4;
  static constexpr int32_t TEX_DISPLACEMENT = 5;
  static constexpr int32_t BILLBOARD_WITH_TRAIL = 6;
  static constexpr int32_t TCB_CURVE_FIELD = 7;
  static constexpr int32_t TCB_CURVE_MORPH = 8;
  static constexpr int32_t TEX_TRANSFORMER = 9;

  // The first parameter ID of every concrete effect; the n-th animatable
  // field takes kFirstParameterId + n.
  static constexpr int32_t kFirstParameterId = 10240;

  // Stores the owner; the effect does not hold it.
  virtual void SetOwner(Spatial* owner) { owner_ = owner; }
  virtual int32_t GetEffectType() const = 0;
  // Every controller of the effect's chain, head first, whatever its mode;
  // true. The value is not used by any runner.
  virtual bool Update(float time);
  virtual bool IsSupported() { return true; }
  // Draws in the owner's model space with the state in force; the base
  // draws nothing.
  virtual bool Draw() { return true; }

  Spatial* GetOwner() const { return owner_; }
  EffectState* GetNext() const { return next_.Get(); }
  // Holds the new next and releases the old one.
  void SetNext(EffectState* next) { next_ = next; }

  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // Not streamed; neither the update nor the draw path reads it.
  bool active = true;

 protected:
  EffectState() = default;
  ~EffectState() override = default;

 private:
  // The owner, then the next effect of the chain.
  static constexpr auto Fields();

  Spatial* owner_ = nullptr;
  CountedRef<EffectState> next_;
};
