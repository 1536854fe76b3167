/*
 * Groups parameters under a named, numbered gizmo and stores them so that they can be matched
 * again by id. A change travels from a parameter to its gizmo and on to the parent effect, so
 * copying points the new parameters at the new gizmo, while restoring shares the other's
 * parameters and leaves their parent alone. Loading fills parameters that already exist and
 * creates none, so they have to be added first.
 */
#include "engine/model/gizmo.h"

#include <new>

#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/controller.h"
#include "engine/model/param.h"

namespace {

constexpr uint32_t kGizmoChunk = 0x1000;
// A parameter's chunk number is this base plus its id: id 3 is stored in 0x2003. Ids have to be
// zero or more, since load looks for parameters at 0x2000 and above.
constexpr uint32_t kParamChunkBase = 0x2000;

}  // namespace

// GizmoC

GizmoC::GizmoC() {}
GizmoC::GizmoC(EditableC* source) : EditableC(source) {}
GizmoC::GizmoC(EffectC* parent, int id) : id_(id), parent_(parent) {}
GizmoC::~GizmoC() {}

// The parent is left out so that copy keeps a gizmo attached to its own effect; restore adds it.
void GizmoC::copy_fields(const GizmoC& other) {
  name_ = other.name_;
  flags_ = other.flags_;
  id_ = other.id_;
}

void GizmoC::copy(const EditableC* other) { copy_fields(*static_cast<const GizmoC*>(other)); }

void GizmoC::restore(const EditableC* other) {
  const GizmoC& o = *static_cast<const GizmoC*>(other);
  copy_fields(o);
  parent_ = o.parent_;
}

int GizmoC::save(FileSaverC* saver) { return save_name_and_flags(saver, name_, flags_); }

int GizmoC::load(FileLoaderC* loader) { return load_name_and_flags(loader, &name_, &flags_); }

const char* GizmoC::get_name() { return name_.c_str(); }
void GizmoC::set_name(const char* name) { name_ = name ? name : ""; }

int GizmoC::notify_changed(int param_id, int time) {
  return parent_ ? parent_->on_param_changed(id_, param_id, time) : 0;
}

int GizmoC::get_id() { return id_; }
void GizmoC::set_id(int id) { id_ = id; }
EffectC* GizmoC::get_parent() { return parent_; }
void GizmoC::set_flags(uint32_t flags) { flags_ = flags; }
void GizmoC::add_flags(uint32_t flags) { flags_ |= flags; }
void GizmoC::remove_flags(uint32_t flags) { flags_ &= ~flags; }
void GizmoC::toggle_flags(uint32_t flags) { flags_ ^= flags; }
uint32_t GizmoC::get_flags() { return flags_; }

// ParamGizmoC

ParamGizmoC::ParamGizmoC() : params_(true) {}
ParamGizmoC::ParamGizmoC(EditableC* source) : GizmoC(source), params_(false) {}
ParamGizmoC::ParamGizmoC(EffectC* parent, const char* name, int id)
    : GizmoC(parent, id), params_(true) {
  // Going through set_name also turns a null name into an empty one.
  set_name(name);
}
ParamGizmoC::~ParamGizmoC() {}

ParamGizmoC* ParamGizmoC::create() { return new (std::nothrow) ParamGizmoC; }
ParamGizmoC* ParamGizmoC::create_from(EditableC* source) {
  return new (std::nothrow) ParamGizmoC(source);
}

ParamGizmoC* new_param_gizmo(EffectC* parent, const char* name, int id) {
  return new (std::nothrow) ParamGizmoC(parent, name, id);
}

void ParamGizmoC::copy(const EditableC* other) {
  const ParamGizmoC& o = *static_cast<const ParamGizmoC*>(other);
  if (&o == this) return;
  // Qualified, because a plain copy call would dispatch back to this method.
  GizmoC::copy(other);
  params_.copy_from(o.params_);
  // The duplicates report to this gizmo, which may outlive the source.
  for (ParamC* param : params_.items()) param->set_parent(this);
}

void ParamGizmoC::restore(const EditableC* other) {
  const ParamGizmoC& o = *static_cast<const ParamGizmoC*>(other);
  if (&o == this) return;
  GizmoC::restore(other);
  params_.share(o.params_, is_snapshot());
}

int ParamGizmoC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kGizmoChunk, 1);
  // Tested first because the argument is evaluated, and so writes, before keep can take an earlier
  // failure into account.
  if (out.ok()) out.keep(GizmoC::save(saver));
  out.end();
  for (ParamC* param : params_.items()) {
    out.begin(kParamChunkBase + static_cast<uint32_t>(param->get_id()), 1);
    // The type goes ahead of the parameter's own data so that load can compare it before the
    // parameter reads anything.
    out.put(static_cast<uint32_t>(param->get_type()));
    out.save(param);
    out.end();
  }
  return out.result();
}

int ParamGizmoC::load(FileLoaderC* loader) {
  const int code = for_each_chunk(loader, [&] {
    const uint32_t id = loader->chunk_id();
    int result = 0;
    if (id == kGizmoChunk) {
      if (loader->chunk_version() == 1) result = GizmoC::load(loader);
    } else if (id >= kParamChunkBase) {
      ParamC* param = nullptr;
      for (ParamC* candidate : params_.items()) {
        // The sum is made in 64 bits, so a negative id stays below the base instead of wrapping
        // round to a large chunk id.
        if (static_cast<int64_t>(candidate->get_id()) + kParamChunkBase == id) {
          param = candidate;
          break;
        }
      }
      if (param) {
        FieldReaderC in(loader);
        uint32_t type = in.get<uint32_t>();
        result = in.result();
        if (in.ok() && type == static_cast<uint32_t>(param->get_type()))
          result = param->load(loader);
      }
    }
    return result;
  });
  // 1 at the end of the enclosing chunk, which a gizmo's callers take as success.
  return code == 0 ? 1 : code;
}

int ParamGizmoC::get_param_count() { return params_.count(); }
ParamC* ParamGizmoC::get_param(int index) { return params_.at(index); }

// Neither a repeated id nor the parameter's parent is looked at here; of two parameters with the
// same id, find_param and load reach the first.
void ParamGizmoC::add_param(ParamC* param) {
  if (!param) return;
  // Effects give a gizmo a handful of parameters: room for them at once.
  if (params_.items().capacity() == 0) params_.items().reserve(8);
  params_.append(param);
}

void ParamGizmoC::remove_param(int index) { params_.remove(index); }

void ParamGizmoC::prefetch_lists(std::initializer_list<const ParamGizmoC*> gizmos) {
  // The groups first, then their lists: the fetches of one group overlap
  // those of the next.
  for (const ParamGizmoC* gizmo : gizmos) __builtin_prefetch(gizmo);
  // Prefetching a null address does not fault, so the loop above needs no test; this one reads a
  // member of the gizmo and does.
  for (const ParamGizmoC* gizmo : gizmos)
    if (gizmo) __builtin_prefetch(gizmo->params_.items().data());
}

ParamC* ParamGizmoC::find_param(int id) {
  for (ParamC* param : params_.items())
    if (param->get_id() == id) return param;
  return nullptr;
}
