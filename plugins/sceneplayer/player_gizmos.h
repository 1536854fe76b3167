// The scene player's two fixed parameter groups. "Transform" places the
// layer rectangle; "Attributes" holds its size, the camera index, the scene
// file and whether the scene draws over the states the earlier layers left.
// Each gizmo writes chunk 0x1000 with its GizmoC part and then one chunk per
// parameter holding that parameter's own chunks, and reads them in any
// order. The order of the virtual operations is the binary interface with
// plug-in modules; add nothing in between.
#pragma once
#include <cstdint>
#include <new>

#include "engine/model/gizmo.h"

enum KVOTransformParamE : int { KVO_POSITION = 0, KVO_SCALE = 1 };
enum KVOAttributeParamE : int { KVO_SIZE = 0, KVO_CAMERA = 1, KVO_SCENE = 2, KVO_OVERRIDE_STATE = 3 };

// Gizmo indices of the effect.
inline constexpr int kKVOTransformGizmo = 0;
inline constexpr int kKVOAttributesGizmo = 1;

// What a fixed group is made of: its name and index, its parameters at
// their defaults, and the chunk of each parameter in save order.
struct KVOParamChunkS {
  uint32_t chunk;
  int param_id;
};
struct KVOFixedGroupS {
  const char* name;
  int index;
  void (*add_params)(ParamGizmoC* gizmo);
  const KVOParamChunkS* chunks;
  int chunk_count;
};

int save_fixed_group(ParamGizmoC* gizmo, FileSaverC* saver, const KVOFixedGroupS& group);
// The group's chunks of version 1 in any order; others are skipped.
int load_fixed_group(ParamGizmoC* gizmo, FileLoaderC* loader, const KVOFixedGroupS& group);

// The body both groups share; Self names its group in kGroup. Adds no
// virtual operation.
template <class Self>
class KVOFixedGizmoT : public ParamGizmoC {
 public:
  ParamGizmoC* create() override { return new (std::nothrow) Self; }
  ParamGizmoC* create_from(EditableC* source) override { return new (std::nothrow) Self(source); }
  int save(FileSaverC* saver) override { return save_fixed_group(this, saver, Self::kGroup); }
  int load(FileLoaderC* loader) override { return load_fixed_group(this, loader, Self::kGroup); }

 protected:
  // With the group's parameters at their defaults.
  explicit KVOFixedGizmoT(EffectC* parent) : ParamGizmoC(parent, Self::kGroup.name, Self::kGroup.index) {
    Self::kGroup.add_params(this);
  }
  // A snapshot: no parameters until restore shares its source's.
  explicit KVOFixedGizmoT(EditableC* source) : ParamGizmoC(source) {}
  ~KVOFixedGizmoT() override {}
};

// "Position" (0, 0) and "Scale" (1, 1); chunks 0x2000 and 0x3000.
class KVOTransformGizmoC : public KVOFixedGizmoT<KVOTransformGizmoC> {
 public:
  static const KVOFixedGroupS kGroup;
  explicit KVOTransformGizmoC(EffectC* parent = nullptr) : KVOFixedGizmoT(parent) {}
  explicit KVOTransformGizmoC(EditableC* source) : KVOFixedGizmoT(source) {}

 protected:
  ~KVOTransformGizmoC() override {}
};

// "Size" (320, 200), "Camera" 0, no "Scene" and "Override State" "No";
// chunks 0x2000, 0x4000, 0x7000 and 0x5000.
class KVOAttributesGizmoC : public KVOFixedGizmoT<KVOAttributesGizmoC> {
 public:
  static const KVOFixedGroupS kGroup;
  explicit KVOAttributesGizmoC(EffectC* parent = nullptr) : KVOFixedGizmoT(parent) {}
  explicit KVOAttributesGizmoC(EditableC* source) : KVOFixedGizmoT(source) {}

  // A change of "Scene" (1) lets the scene player take the new scene; every
  // change then goes on to the effect (0 for the others).
  int notify_changed(int param_id, int time) override;

 protected:
  ~KVOAttributesGizmoC() override {}
};
