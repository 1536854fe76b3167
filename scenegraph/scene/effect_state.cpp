#include "scenegraph/scene/effect_state.h"

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/spatial.h"

QB_OBJECT_ENROLL_ABSTRACT(EffectState)

bool EffectState::Update(float time) {
  for (Controller* controller = FirstController(); controller; controller = controller->GetNext()) {
    controller->Update(time);
  }
  return true;
}

// The owner stored here stands until a Spatial that holds the effect in its
// chain claims it (Spatial::ResolveLinks). An effect sits in one chain: the
// next link is its only owner.
constexpr auto EffectState::Fields() { return StreamFields(Link(&EffectState::owner_), SoleLink(&EffectState::next_)); }

QB_STREAM_FIELDS_ONLY(EffectState, Object, Fields())
QB_STREAM_LINKS_ONLY(EffectState, Object, Fields())

int32_t EffectState::MemoryBytes() const { return ObjectMemoryBytes<EffectState>(*this); }

DumpTree* EffectState::BuildDumpTree(bool expand) { return DumpPart<EffectState, Object>(this, expand); }

Object* EffectState::FindByName(const char* name) { return FindByNameAlong(name, {owner_, next_.Get()}); }

void EffectState::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {owner_, next_.Get()});
}
