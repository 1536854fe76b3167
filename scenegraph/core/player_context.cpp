/*
 * Sets up a context for one kind of work and holds its clock and matrices. Each Init call starts
 * with Reset, which zeroes the time and drops the time context, so SetTicks has to follow it. A
 * matrix setter stores the plain form and marks others stale; Get then calls Derive for a stale
 * form when it is asked for.
 */
#include "scenegraph/core/player_context.h"

#include <cmath>

#include "engine/model/time_context.h"

PlayerContext* PlayerContext::current_ = nullptr;

void PlayerContext::Reset(int32_t new_kind) {
  kind = new_kind;
  time = 0.0f;
  ticks = 0;
  fileInterface = nullptr;
  device = nullptr;
  timeContext = nullptr;
  deviceContext = nullptr;
}

void PlayerContext::InitForExport(FileInterfaceC* files, TimeContextC* time_context) {
  Reset(EXPORT);
  fileInterface = files;
  timeContext = time_context;
}

void PlayerContext::InitForRender(GraphicsDeviceC* graphics_device, TimeContextC* time_context,
                                  DeviceContextC* devices) {
  Reset(RENDER);
  device = graphics_device;
  timeContext = time_context;
  deviceContext = devices;
}

void PlayerContext::InitForLoad() { Reset(LOAD); }
void PlayerContext::InitForSave() { Reset(SAVE); }

void PlayerContext::SetTicks(int32_t new_ticks) {
  ticks = new_ticks;
  if (timeContext) time = static_cast<float>(timeContext->from_ticks(new_ticks, 1024.0) / 1024.0);
}

int32_t PlayerContext::SecondsToTicks(float seconds) const {
  if (timeContext == nullptr) return 0;
  const double value = timeContext->to_ticks(static_cast<double>(seconds) * 1024.0, 1024.0);
  // A time from a key track may be anything: no conversion past the range.
  if (std::isnan(value)) return 0;
  // Casting a double outside the int32_t range is undefined, so 3e9 ends here as INT32_MAX. NaN
  // would fail both comparisons and reach the cast, which is why it is tested first.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void PlayerContext::SetMatrix(Matrix which, const Matrix4f& m) {
  if (which < 0 || which >= kMatrixCount) return;
  matrices_[PLAIN][which] = m;
  stale_[which] = (1u << TRANSPOSED) | (1u << INVERSE) | (1u << INVERSE_TRANSPOSED);
}

void PlayerContext::Derive(Matrix which, Form form) const {
  const Matrix4f& m = matrices_[PLAIN][which];
  switch (form) {
    case TRANSPOSED:
      matrices_[TRANSPOSED][which] = m.Transpose();
      break;
    case INVERSE:
      matrices_[INVERSE][which] = m.Inverse();
      break;
    case INVERSE_TRANSPOSED:
      // Going through Get derives the inverse first if it is stale. From a mask of 14, that leaves
      // 10, and clearing this form's own bit leaves 2, the transpose still to do.
      matrices_[INVERSE_TRANSPOSED][which] = Get(which, INVERSE).Transpose();
      break;
    default:
      break;
  }
  stale_[which] &= static_cast<uint8_t>(~(1u << form));
}

void PlayerContext::SetMatrixFromTransposed(Matrix which, const Matrix4f& transposed) {
  SetMatrix(which, transposed.Transpose());
}
