/*
 * Describes the border's seven parameters in one table, from which TableGizmoC builds, saves and
 * loads them, and caches their values for one moment in update. The accessors answer from that
 * cache, so update has to run for a time before the colour, size or shifts of that time are read.
 */
#include "plugins/image/border_gizmo.h"

#include <iterator>
#include <new>

using extended_image::LabelSetS;
using extended_image::ParamSpecS;
using extended_image::SpecKindE;

namespace {

constexpr const char* kSwitchNames[] = {"Disabled", "Enabled"};
constexpr LabelSetS kSwitch{0, kSwitchNames, 2};

// In save order: "BL Shift" (id 6) is stored before "BR Shift" (id 5).
constexpr ParamSpecS kBorderParams[] = {
    {0, 0x5000, SpecKindE::kInt, "Border", {0}, 0, 1, 1, 2, &kSwitch},
    {1, 0x3000, SpecKindE::kColor, "Color", {0, 0, 0, 1}, 0, 0, 0, 0x10, nullptr},
    {2, 0x7000, SpecKindE::kInt, "Size", {2}, 0, 10000, 1, 1, nullptr},
    {3, 0x8000, SpecKindE::kVector2, "UL Shift", {0, 0}, 0, 0, 1.0f, 1, nullptr},
    {4, 0x8001, SpecKindE::kVector2, "UR Shift", {0, 0}, 0, 0, 1.0f, 1, nullptr},
    {6, 0x8002, SpecKindE::kVector2, "BL Shift", {0, 0}, 0, 0, 1.0f, 1, nullptr},
    {5, 0x8003, SpecKindE::kVector2, "BR Shift", {0, 0}, 0, 0, 1.0f, 1, nullptr},
};
static_assert(std::size(kBorderParams) == BorderGizmoC::kParamCount);
// The base class puts each parameter in the slot numbered by its id, so the ids must be 0 to 6
// without gap or repeat, in whatever table order.
static_assert(extended_image::ids_form_a_permutation(kBorderParams, BorderGizmoC::kParamCount));

}  // namespace

BorderGizmoC::BorderGizmoC() : BorderGizmoC(static_cast<EffectC*>(nullptr)) {}
BorderGizmoC::BorderGizmoC(EditableC* source) : TableGizmoC(source, kBorderParams, kParamCount) {}
BorderGizmoC::BorderGizmoC(EffectC* parent) : TableGizmoC(parent, "Border", kBorderParams, kParamCount) {}
BorderGizmoC::~BorderGizmoC() {}

BorderGizmoC* BorderGizmoC::create() { return new (std::nothrow) BorderGizmoC; }
BorderGizmoC* BorderGizmoC::create_from(EditableC* source) { return new (std::nothrow) BorderGizmoC(source); }

void BorderGizmoC::update(int t) {
  enabled_ = int_at(BORDER, t) != 0;
  // Off keeps the values of the last update with the border on.
  if (!enabled_) return;
  color_ = color_at(COLOR, t);
  size_ = int_at(SIZE, t);
  // Stored by corner, not by id: index 0 is lower-left and 3 upper-left, so shift(k) fits corner k
  // of the quads built in add_copy.
  shifts_[0] = vector2_at(BL_SHIFT, t);
  shifts_[1] = vector2_at(BR_SHIFT, t);
  shifts_[2] = vector2_at(UR_SHIFT, t);
  shifts_[3] = vector2_at(UL_SHIFT, t);
}
