/*
 * Saves and rebuilds a gizmo whose parameters can be recreated from the stored data alone. Saving
 * writes the gizmo's own fields in one chunk, then a list chunk with a count and one nested chunk
 * per parameter. Loading dispatches on the chunk id, makes each parameter from its stored kind,
 * name and style, lets it read its own data and hands it to the add callback. A null parameter
 * with result 0 means skip and go on; a nonzero result ends the load.
 */
#include "engine/model/described_params.h"

#include "engine/classes/class_ids.h"
#include "engine/io/field_io.h"
#include "engine/model/gizmo.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"

namespace {

constexpr uint32_t kGizmoChunk = 0x1000;
constexpr uint32_t kParamListChunk = 0x1500;
constexpr uint32_t kParamChunkBase = 0x2000;

// One parameter chunk of the list chunk: the new parameter, or null for an
// unknown kind (or a chunk that is no parameter chunk) with 0 in *result.
ParamC* load_described_param(FileLoaderC* loader, GizmoC* gizmo, int* result) {
  *result = 0;
  const uint32_t chunk_id = loader->chunk_id();
  // The lower bound is tested first because the subtraction is unsigned and would wrap. The upper
  // bound keeps the id a non-negative int: chunk 0x2005 gives id 5.
  if (chunk_id < kParamChunkBase || chunk_id - kParamChunkBase > 0x7FFFFFFFu) return nullptr;
  FieldReaderC in(loader);
  const uint32_t kind = in.get<uint32_t>();
  char name[kNameCapacity];
  in.get_string(name, sizeof name);
  const uint32_t style = in.get<uint32_t>();
  if (!in.ok()) {
    *result = in.result();
    return nullptr;
  }
  const int id = static_cast<int>(chunk_id - kParamChunkBase);
  ParamC* param = new_param_of_kind(static_cast<int>(kind), gizmo, name, id, static_cast<int>(style));
  if (!param) {
    // A known kind that could not be made is a failure; unknown kinds are skipped.
    if (kind >= 1 && kind <= 7) *result = 5;
    return nullptr;
  }
  // Taken before the load, so a failure drops only the patches this parameter added and keeps
  // those of earlier ones.
  const int patches = loader->get_patch_count();
  const int code = param->load(loader);
  if (code != 0 && code != 1) {
    // The scene reads on after a failed layer: no patch may point into it.
    loader->drop_patches_from(patches);
    param->release();
    *result = code;
    return nullptr;
  }
  return param;
}

int load_param_list(FileLoaderC* loader, GizmoC* gizmo, DescribedCount rule, void (*add)(GizmoC*, ParamC*)) {
  FieldReaderC in(loader);
  const uint32_t count = in.get<uint32_t>();
  if (!in.ok()) return in.result();
  for (uint32_t i = 0; i < count; ++i) {
    const int code = loader->open_chunk();
    // With a count of 3 but two chunks, the third open returns 1: kMustFit turns that into 5, the
    // other rule into success with two parameters.
    if (code == 1) return rule == DescribedCount::kMustFit ? 5 : 0;
    if (code != 0) return code;
    int result = 0;
    ParamC* param = load_described_param(loader, gizmo, &result);
    // Closed before the result is looked at, so failed and skipped parameters leave the chunk too.
    loader->close_chunk();
    if (result != 0) return result;
    if (param) add(gizmo, param);
  }
  return 0;
}

}  // namespace

ParamC* new_param_of_kind(int kind, GizmoC* parent, const char* name, int id, int style) {
  switch (kind) {
    case 1:
      return new_param_int(parent, name, 0, id, style, true, 0, 0, 1);
    case 2:
      return new_param_float(parent, name, 0, id, style, true, 0, 0, 0.01f);
    case 3:
      return new_param_vector2(parent, name, nullptr, id, style, true, nullptr, nullptr, 0.1f);
    case 4:
      return new_param_vector3(parent, name, nullptr, id, style, true, nullptr, nullptr, 0.1f);
    case 5: {
      const ColorC black(0, 0, 0, 1);
      return new_param_color(parent, name, &black, id, style, true);
    }
    case 6:
      return new_param_text(parent, name, name, id, style);
    case 7:
      return new_param_file(parent, name, NULL_SUPERCLASS_ID, NULL_CLASSID, id, style, false);
    default:
      return nullptr;
  }
}

int save_described_gizmo(FileSaverC* saver, GizmoC* gizmo, const ChildVectorT<ParamC>& params) {
  FieldWriterC out(saver);
  out.begin(kGizmoChunk, 1);
  // The qualified call runs GizmoC's own save even if the gizmo's class overrides it.
  if (out.ok()) out.keep(gizmo->GizmoC::save(saver));
  out.put(gizmo->get_flags());
  out.end();
  out.begin(kParamListChunk, 1);
  out.put(static_cast<uint32_t>(params.size()));
  for (ParamC* param : params) {
    out.begin(kParamChunkBase + static_cast<uint32_t>(param->get_id()), 1);
    // Kind, name and style come before the parameter's own data, in the order load_described_param
    // reads them.
    out.put(static_cast<uint32_t>(param->get_type()));
    out.put_string(param->get_name());
    out.put(static_cast<uint32_t>(param->get_style()));
    out.save(param);
    out.end();
  }
  out.end();
  return out.result();
}

int load_described_gizmo(FileLoaderC* loader, GizmoC* gizmo, DescribedCount rule, void (*add)(GizmoC*, ParamC*)) {
  return for_each_chunk(loader, [&] {
    const uint32_t id = loader->chunk_id();
    if (loader->chunk_version() != 1) return 0;
    if (id == kGizmoChunk) {
      int result = gizmo->GizmoC::load(loader);
      FieldReaderC in(loader);
      const uint32_t flags = in.get<uint32_t>();
      if (result == 0) result = in.result();
      // Set only once both reads succeeded; this second copy of the flags has the last word.
      if (result == 0) gizmo->set_flags(flags);
      return result;
    }
    if (id == kParamListChunk) return load_param_list(loader, gizmo, rule, add);
    return 0;
  });
}
