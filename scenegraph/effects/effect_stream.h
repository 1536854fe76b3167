// Small camera-facing textured quads (flares) flowing along up to sixteen
// parallel threads in the owner's model space. The layout is random but
// repeats every frame (the effect's own seed); the effect time moves the
// flares along. Timeline controllers on the scales, colour and alpha are
// evaluated once per flare at a time proportional to how far the flare has
// travelled, so a flare can change from the start of its thread to its end.
#pragma once
#include <cstdint>

#include "scenegraph/math/color_rgb.h"
#include "scenegraph/scene/effect_state.h"

class EffectStream : public EffectState {
  QB_OBJECT_STREAMED(EffectStream)

  static constexpr int32_t FLARES_PARAMETER = kFirstParameterId;
  static constexpr int32_t WIDTH_SCALE_PARAMETER = kFirstParameterId + 10;
  static constexpr int32_t HEIGHT_SCALE_PARAMETER = kFirstParameterId + 11;
  static constexpr int32_t SPREAD_SCALE_PARAMETER = kFirstParameterId + 12;
  static constexpr int32_t COLOR_PARAMETER = kFirstParameterId + 13;
  static constexpr int32_t ALPHA_PARAMETER = kFirstParameterId + 14;
  // The start-offset table has this many threads.
  static constexpr int32_t kMaxThreads = 16;
  // More flares per thread than this draw this many: 16 threads of them are
  // what a frame can send within 50 ms.
  static constexpr int32_t kMaxFlares = 1024;

  // Takes its seed from one draw of the shared generator, so the layout
  // depends on the order in which streams are built.
  EffectStream();
  // Nobody calls it; it is what the factory map offers as the default.
  static Object* CreateDefault();

  int32_t GetEffectType() const override { return STREAM; }
  // Runs the effect's controllers, then keeps the time for the next draw.
  bool Update(float time) override;
  // Draws the flares through the seam in force; false, with no call, for a
  // length that wraps at nothing (below 0.01 in magnitude, or not a
  // number), no owner or no seam.
  bool Draw() override;

  uint32_t GetSeed() const { return seed_; }
  float GetEffectTime() const { return effectTime_; }

  int32_t flares = 100;
  float speed = 20.0f;
  float sizeX = 5.0f;
  float sizeY = 5.0f;
  float length = 100.0f;
  // Spread of a flare around its thread; also scales the start offsets.
  float radius = 10.0f;
  int32_t threads = 8;
  // Roll of every flare about the view axis, in degrees.
  float angle = 0.0f;
  float timeScale = 1.0f;
  float timeShift = 0.0f;
  // Animatable per flare.
  float widthScale = 1.0f;
  float heightScale = 1.0f;
  float spreadScale = 1.0f;
  ColorRGB color{1.0f, 1.0f, 1.0f};
  float alpha = 1.0f;

 protected:
  ~EffectStream() override = default;

 private:
  float effectTime_ = 0.0f;
  uint32_t seed_ = 0;
};
