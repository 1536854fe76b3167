// The shared body of the Extended Image effect's Render, Border and Blur
// gizmos: a fixed set of parameters built from a table of (id, chunk ID,
// kind, name, default, range, step, style, labels). The table's order is the
// save order; get_param(i) answers the parameter with id i. Each parameter is
// saved as its own chunks inside the table's chunk, version 2. Adds no
// virtual operation, so the derived gizmos' own ones follow GizmoC's.
#pragma once
#include <cstdint>

#include "engine/model/child_list.h"
#include "engine/model/gizmo.h"
#include "engine/model/value_types.h"

class ParamC;

namespace extended_image {

enum class SpecKindE : uint8_t { kInt, kFloat, kVector2, kColor };

// Labels value first, first + 1, ... in order.
struct LabelSetS {
  int first;
  const char* const* names;
  int count;
};

struct ParamSpecS {
  int id;
  uint32_t chunk;
  SpecKindE kind;
  const char* name;
  float value[4];  // an int's default in value[0]
  float min, max;  // equal: no range
  float increment;
  int style;
  const LabelSetS* labels;  // ints only; may be null
};

// Whether the ids of the table are exactly 0 .. count - 1 and the chunks unique.
constexpr bool ids_form_a_permutation(const ParamSpecS* table, int count) {
  for (int i = 0; i < count; ++i) {
    if (table[i].id < 0 || table[i].id >= count) return false;
    for (int j = i + 1; j < count; ++j)
      if (table[i].id == table[j].id || table[i].chunk == table[j].chunk) return false;
  }
  return true;
}

// The chunk holding the GizmoC part; every chunk of these gizmos is of this version.
inline constexpr uint32_t kGizmoPartChunk = 0x1000;
inline constexpr uint32_t kTableChunkVersion = 2;

}  // namespace extended_image

class TableGizmoC : public GizmoC {
 public:
  // Copies each parameter from the other's (duplicates reporting to this gizmo).
  void copy(const EditableC* other) override;
  // The other's parameter pointers, shared.
  void restore(const EditableC* other) override;
  // Chunk 0x1000 with the GizmoC part, then each parameter in table order.
  int save(FileSaverC* saver) override;
  // Exactly the table's chunk IDs of version 2; everything else is skipped.
  int load(FileLoaderC* loader) override;
  int get_param_count() override;
  // The parameter with id index; null beyond the table.
  ParamC* get_param(int index) override;

  // False when a parameter could not be made.
  bool complete() const { return params_.count() == count_; }

 protected:
  // With the table's parameters at their defaults.
  TableGizmoC(EffectC* parent, const char* name, const extended_image::ParamSpecS* table, int count);
  // A snapshot: no parameters until restore shares its source's.
  TableGizmoC(EditableC* source, const extended_image::ParamSpecS* table, int count);
  ~TableGizmoC() override;

  // Values at time t of the parameter with that id; zeros when it is missing
  // or of another kind.
  int int_at(int id, int t);
  float float_at(int id, int t);
  Vector2C vector2_at(int id, int t);
  ColorC color_at(int id, int t);

 private:
  void build();

  const extended_image::ParamSpecS* table_;
  int count_;
  ChildListT<ParamC> params_;  // index = id
};
