/*
 * Builds, saves and loads fixed parameter groups from tables. A group's table pairs chunk ids with
 * parameter ids, and the gizmo template passes its own group to the shared save and load
 * functions, so a value goes out and comes back through the same pairing.
 */
#include "plugins/sceneplayer/player_gizmos.h"

#include "engine/classes/class_ids.h"
#include "engine/io/field_io.h"
#include "engine/model/param.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"

namespace {

constexpr uint32_t kGizmoChunk = 0x1000;

// "Camera" starts with room for any scene; a scene sets its own range.
constexpr int kCameraRangeBeforeAScene = 65536;

void add_all(ParamGizmoC* gizmo, std::initializer_list<ParamC*> params) {
  for (ParamC* param : params) gizmo->add_param(param);
}

void add_transform_params(ParamGizmoC* g) {
  const Vector2C origin(0, 0), one(1, 1);
  add_all(g, {new_param_vector2(g, "Position", &origin, KVO_POSITION, 129, true, nullptr, nullptr, 0.1f),
              new_param_vector2(g, "Scale", &one, KVO_SCALE, 33, true, nullptr, nullptr, 0.01f)});
}

void add_attribute_params(ParamGizmoC* g) {
  const Vector2C size(320, 200);
  // Made ahead of the list because its labels need the pointer, which may be null.
  ParamIntC* override_state = new_param_int(g, "Override State", 0, KVO_OVERRIDE_STATE, 2, true, 0, 1, 1);
  if (override_state) {
    override_state->add_label(0, "No");
    override_state->add_label(1, "Yes");
  }
  add_all(g, {new_param_vector2(g, "Size", &size, KVO_SIZE, 1, true, nullptr, nullptr, 1.0f),
              new_param_int(g, "Camera", 0, KVO_CAMERA, 2, true, 0, kCameraRangeBeforeAScene, 1),
              new_param_file(g, "Scene", IMPORTABLE_SUPERCLASS_ID, CLASS_KVO_SCENE_IMPORT, KVO_SCENE, 8, false),
              override_state});
}

constexpr KVOParamChunkS kTransformChunks[] = {{0x2000, KVO_POSITION}, {0x3000, KVO_SCALE}};
// Rows are saved in this order but found by id when loading. With a changed id, load_fixed_group
// would skip the chunk stored under the old one and leave that parameter as it was.
constexpr KVOParamChunkS kAttributeChunks[] = {
    {0x2000, KVO_SIZE}, {0x4000, KVO_CAMERA}, {0x7000, KVO_SCENE}, {0x5000, KVO_OVERRIDE_STATE}};

}  // namespace

// The last number must equal the table's row count: a smaller one would drop rows from saving and
// loading, a larger one would read past the table.
const KVOFixedGroupS KVOTransformGizmoC::kGroup = {"Transform", kKVOTransformGizmo, add_transform_params,
                                                   kTransformChunks, 2};
const KVOFixedGroupS KVOAttributesGizmoC::kGroup = {"Attributes", kKVOAttributesGizmo, add_attribute_params,
                                                    kAttributeChunks, 4};

int save_fixed_group(ParamGizmoC* gizmo, FileSaverC* saver, const KVOFixedGroupS& group) {
  FieldWriterC out(saver);
  out.begin(kGizmoChunk, 1);
  // The qualified call runs the base part only; a virtual one would come back here through the
  // gizmo's own save, without end.
  if (out.ok()) out.keep(gizmo->GizmoC::save(saver));
  out.end();
  for (int i = 0; i < group.chunk_count; ++i) {
    ParamC* param = gizmo->find_param(group.chunks[i].param_id);
    if (!param) continue;
    out.begin(group.chunks[i].chunk, 1);
    out.save(param);
    out.end();
  }
  return out.result();
}

int load_fixed_group(ParamGizmoC* gizmo, FileLoaderC* loader, const KVOFixedGroupS& group) {
  return for_each_version1_chunk(loader, [&](uint32_t id) {
    if (id == kGizmoChunk) return gizmo->GizmoC::load(loader);
    // For "Attributes", id 0x5000 matches the fourth row and goes to parameter 3; an id in no row
    // returns 0.
    for (int i = 0; i < group.chunk_count; ++i) {
      if (group.chunks[i].chunk != id) continue;
      ParamC* param = gizmo->find_param(group.chunks[i].param_id);
      return param ? param->load(loader) : 0;
    }
    return 0;
  });
}
