#include "plugins/renderstate/render_state_gizmo.h"

#include <new>

#include "engine/classes/class_ids.h"
#include "engine/io/field_io.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/renderstate/render_state_effect.h"

namespace {

constexpr uint32_t kGizmoChunk = 0x1000;
constexpr uint32_t kParamListChunk = 0x1500;
constexpr uint32_t kParamChunkBase = 0x2000;

}  // namespace

RenderStateGizmoC::RenderStateGizmoC() : params_(true) {}
RenderStateGizmoC::RenderStateGizmoC(EditableC* source) : GizmoC(source), params_(false) {}
RenderStateGizmoC::RenderStateGizmoC(EffectC* parent, const char* name, int id)
    : GizmoC(parent, id), params_(true) {
  set_name(name);
}
RenderStateGizmoC::~RenderStateGizmoC() {}

RenderStateGizmoC* RenderStateGizmoC::create() { return new (std::nothrow) RenderStateGizmoC; }
RenderStateGizmoC* RenderStateGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) RenderStateGizmoC(source);
}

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

void RenderStateGizmoC::copy(const EditableC* other) {
  const RenderStateGizmoC& o = *static_cast<const RenderStateGizmoC*>(other);
  if (&o == this) return;
  GizmoC::copy(other);
  params_.copy_from(o.params_);
  // The duplicates report to this gizmo, which may outlive the source.
  for (ParamC* param : params_.items()) param->set_parent(this);
}

void RenderStateGizmoC::restore(const EditableC* other) {
  const RenderStateGizmoC& o = *static_cast<const RenderStateGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  params_.share(o.params_, is_snapshot());
}

int RenderStateGizmoC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kGizmoChunk, 1);
  if (out.ok()) out.keep(GizmoC::save(saver));
  out.put(get_flags());
  out.end();
  out.begin(kParamListChunk, 1);
  out.put(static_cast<uint32_t>(params_.count()));
  for (ParamC* param : params_.items()) {
    out.begin(kParamChunkBase + static_cast<uint32_t>(param->get_id()), 1);
    out.put(static_cast<uint32_t>(param->get_type()));
    out.put_string(param->get_name());
    out.put(static_cast<uint32_t>(param->get_style()));
    out.save(param);
    out.end();
  }
  out.end();
  return out.result();
}

int RenderStateGizmoC::load(FileLoaderC* loader) {
  return for_each_chunk(loader, [&] {
    const uint32_t id = loader->get_chunk_id();
    const bool current = loader->get_chunk_version() == 1;
    int result = 0;
    if (id == kGizmoChunk && current) {
      result = GizmoC::load(loader);
      FieldReaderC in(loader);
      const uint32_t flags = in.get<uint32_t>();
      if (result == 0) result = in.result();
      if (result == 0) set_flags(flags);
    } else if (id == kParamListChunk && current) {
      FieldReaderC in(loader);
      const uint32_t count = in.get<uint32_t>();
      result = in.result();
      // A count beyond the chunks present ends at the end of the list chunk.
      for (uint32_t i = 0; i < count && result == 0; ++i) {
        const int code = loader->open_chunk();
        if (code == 1) break;
        if (code != 0) return code;
        result = load_param(loader);
        loader->close_chunk();
      }
    }
    return result;
  });
}

int RenderStateGizmoC::load_param(FileLoaderC* loader) {
  const uint32_t chunk_id = loader->get_chunk_id();
  if (chunk_id < kParamChunkBase || chunk_id - kParamChunkBase > 0x7FFFFFFFu) return 0;
  FieldReaderC in(loader);
  const uint32_t kind = in.get<uint32_t>();
  char name[kNameCapacity];
  in.get_string(name, sizeof name);
  const uint32_t style = in.get<uint32_t>();
  if (!in.ok()) return in.result();
  const int id = static_cast<int>(chunk_id - kParamChunkBase);
  ParamC* param = new_param_of_kind(static_cast<int>(kind), this, name, id, static_cast<int>(style));
  // Unknown kinds are skipped with their chunk.
  if (!param) return kind >= 1 && kind <= 7 ? 5 : 0;
  const int result = param->load(loader);
  if (result != 0 && result != 1) {
    param->release();
    return result;
  }
  add_param(param);
  return 0;
}

int RenderStateGizmoC::get_param_count() { return params_.count(); }
ParamC* RenderStateGizmoC::get_param(int index) { return params_.at(index); }

int RenderStateGizmoC::notify_changed(int param_id, int time) {
  EffectC* parent = get_parent();
  if (!parent || get_id() != 0 || parent->get_class_id() != CLASS_RENDER_STATE_EFFECT) return 0;
  static_cast<RenderStateEffectC*>(parent)->on_commands_changed(param_id, time);
  return 1;
}

void RenderStateGizmoC::add_param(ParamC* param) {
  if (param) params_.append(param);
}

void RenderStateGizmoC::remove_param(int index) { params_.remove(index); }

ParamC* RenderStateGizmoC::find_param(int id) {
  for (ParamC* param : params_.items())
    if (param->get_id() == id) return param;
  return nullptr;
}

void RenderStateGizmoC::drop_params_from(int first) {
  while (params_.count() > first && first >= 0) {
    ParamC* param = params_.remove(params_.count() - 1);
    // An installed undo receiver holds a snapshot that shares the parameter.
    if (get_undo()) record_change(param, kUndoRemoved);
    else if (params_.owned()) param->release();
  }
}
