/*
 * Turns a constant table of specifications into a gizmo's parameters and moves them to and from
 * files. The table's order is the order of saving, while the parameter list is indexed by id; each
 * table entry ties a chunk to an id. Derived classes supply the table and read values through the
 * typed getters, which fall back to a default when a parameter is missing.
 */
#include "plugins/image/extended_image_gizmo.h"

#include <vector>

#include "engine/io/field_io.h"
#include "engine/model/param_kinds.h"

using extended_image::kGizmoPartChunk;
using extended_image::kTableChunkVersion;
using extended_image::ParamSpecS;
using extended_image::SpecKindE;

namespace {

ParamC* new_param_from(GizmoC* gizmo, const ParamSpecS& spec) {
  switch (spec.kind) {
    case SpecKindE::kInt: {
      ParamIntC* param =
          new_param_int(gizmo, spec.name, static_cast<int>(spec.value[0]), spec.id, spec.style, true,
                        static_cast<int>(spec.min), static_cast<int>(spec.max), static_cast<int>(spec.increment));
      // Labels are numbered from first: a switch with first 0 and two names gets "Disabled" for 0
      // and "Enabled" for 1.
      if (param && spec.labels)
        for (int i = 0; i < spec.labels->count; ++i) param->add_label(spec.labels->first + i, spec.labels->names[i]);
      return param;
    }
    case SpecKindE::kFloat:
      return new_param_float(gizmo, spec.name, spec.value[0], spec.id, spec.style, true, spec.min, spec.max,
                             spec.increment);
    // One min and one max serve both axes.
    case SpecKindE::kVector2: {
      const Vector2C value(spec.value[0], spec.value[1]), min(spec.min, spec.min), max(spec.max, spec.max);
      return new_param_vector2(gizmo, spec.name, &value, spec.id, spec.style, true, &min, &max, spec.increment);
    }
    case SpecKindE::kColor: {
      const ColorC value(spec.value[0], spec.value[1], spec.value[2], spec.value[3]);
      return new_param_color(gizmo, spec.name, &value, spec.id, spec.style, true);
    }
  }
  return nullptr;
}

}  // namespace

// Keeps the table's address and reads it again in build, save and load, so the table must outlive
// the gizmo.
TableGizmoC::TableGizmoC(EffectC* parent, const char* name, const ParamSpecS* table, int count)
    : GizmoC(parent, 0), table_(table), count_(count), params_(true) {
  set_name(name);
  build();
}

// Starts without parameters and without ownership; restore later shares those of the source.
TableGizmoC::TableGizmoC(EditableC* source, const ParamSpecS* table, int count)
    : GizmoC(source), table_(table), count_(count), params_(false) {}

TableGizmoC::~TableGizmoC() {}

void TableGizmoC::build() {
  params_.drop();
  auto& slots = params_.items();
  slots.assign(static_cast<size_t>(count_), nullptr);
  bool failed = false;
  for (int i = 0; i < count_; ++i) {
    ParamC* param = new_param_from(this, table_[i]);
    if (!param) failed = true;
    // Slots go by id, not by table position: the border's "BL Shift" is table entry 5 but lands in
    // slot 6.
    slots[static_cast<size_t>(table_[i].id)] = param;
  }
  if (failed) {
    // The list releases only whole sets.
    for (ParamC* param : slots)
      if (param) param->release();
    // A failed build leaves an empty list, never one with null slots, so copy can call each item
    // without a test and load can build again.
    slots.clear();
  }
}

void TableGizmoC::copy(const EditableC* other) {
  const TableGizmoC& o = *static_cast<const TableGizmoC*>(other);
  if (&o == this) return;
  GizmoC::copy(other);
  params_.copy_from(o.params_);
  // Ties the parameters to this gizmo after the copy, so that none refers to the other one as its
  // parent.
  for (ParamC* param : params_.items()) param->set_parent(this);
}

void TableGizmoC::restore(const EditableC* other) {
  const TableGizmoC& o = *static_cast<const TableGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  params_.share(o.params_, is_snapshot());
}

int TableGizmoC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kGizmoPartChunk, kTableChunkVersion);
  if (out.ok()) out.keep(GizmoC::save(saver));
  out.end();
  // With an incomplete set only the base chunk is written.
  for (int i = 0; i < count_ && complete(); ++i) {
    out.begin(table_[i].chunk, kTableChunkVersion);
    out.save(params_.at(table_[i].id));
    out.end();
  }
  return out.result();
}

int TableGizmoC::load(FileLoaderC* loader) {
  if (!params_.owned()) {
    // A snapshot loads into parameters of its own, not into its source's.
    ChildListT<ParamC> none(true);
    params_.share(none, false);
  }
  // Also serves the list just emptied above. New parameters start with the table's values, which
  // remain for those whose chunks the file lacks.
  if (!complete()) build();
  const int code = for_each_chunk(loader, [&] {
    const uint32_t id = loader->get_chunk_id();
    int result = 0;
    if (loader->get_chunk_version() == kTableChunkVersion) {
      if (id == kGizmoPartChunk) {
        result = GizmoC::load(loader);
      } else {
        // Matching by chunk id lets the chunks come in any order. In the border's table 0x8002 is
        // found at entry 5 and loads id 6; an id that matches no entry leaves the result 0.
        for (int i = 0; i < count_; ++i) {
          if (table_[i].chunk != id) continue;
          if (ParamC* param = params_.at(table_[i].id)) result = param->load(loader);
          break;
        }
      }
    }
    return result;
  });
  // 1 at the end of the enclosing chunk, as ParamGizmoC::load answers.
  return code == 0 ? 1 : code;
}

int TableGizmoC::get_param_count() { return count_; }
ParamC* TableGizmoC::get_param(int index) { return params_.at(index); }

// The type code guards the cast: 1 is an integer, and the getters below test 2 for float, 3 for
// vector and 5 for colour. A missing or differently typed parameter reads as 0.
int TableGizmoC::int_at(int id, int t) {
  ParamC* param = params_.at(id);
  int value = 0;
  if (param && param->get_type() == 1) static_cast<ParamIntC*>(param)->get_value(t, &value);
  return value;
}

float TableGizmoC::float_at(int id, int t) {
  ParamC* param = params_.at(id);
  float value = 0;
  if (param && param->get_type() == 2) static_cast<ParamFloatC*>(param)->get_value(t, &value);
  return value;
}

Vector2C TableGizmoC::vector2_at(int id, int t) {
  ParamC* param = params_.at(id);
  Vector2C value;
  if (param && param->get_type() == 3) static_cast<ParamVector2C*>(param)->get_value(t, &value);
  return value;
}

ColorC TableGizmoC::color_at(int id, int t) {
  ParamC* param = params_.at(id);
  // The fallback is opaque black, not transparent.
  ColorC value(0, 0, 0, 1);
  if (param && param->get_type() == 5) static_cast<ParamColorC*>(param)->get_value(t, &value);
  return value;
}
