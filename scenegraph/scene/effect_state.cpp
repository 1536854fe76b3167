#include "scenegraph/scene/effect_state.h"

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/spatial.h"

QB_OBJECT_ENROLL_ABSTRACT(EffectState)

bool EffectState::Update(float time) {
  for (Controller* controller = FirstController(); controller; controller = controller->GetNext()) {
    controller->Update(time);
  }
  return true;
}

void EffectState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Object::StreamIn(stream, record);
  stream.QueueLink(record);  // owner
  stream.QueueLink(record);  // next
}

void EffectState::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Object::ResolveLinks(stream, record);
  // The owner stored here stands until a Spatial that holds the effect in
  // its chain claims it (Spatial::ResolveLinks).
  stream.ResolvePlainLink(record, owner_);
  // An effect sits in one chain: the next link is its only owner.
  stream.ResolveInto<EffectState>(
      record, LinkKind::Sole, [this](EffectState* next) { next_ = next; }, [this] { next_.Reset(); });
}

bool EffectState::CollectLinks(ObjectStream& stream) {
  if (!Object::CollectLinks(stream)) return false;
  if (owner_) owner_->CollectLinks(stream);
  if (next_) next_->CollectLinks(stream);
  return true;
}

void EffectState::StreamOut(ObjectStream& stream) const {
  Object::StreamOut(stream);
  stream.WriteLink(owner_);
  stream.WriteLink(next_.Get());
}

int32_t EffectState::StreamBytes() const { return Object::StreamBytes() + 8; }

int32_t EffectState::MemoryBytes() const { return ObjectMemoryBytes<EffectState>(*this); }

DumpTree* EffectState::BuildDumpTree(bool expand) { return DumpPart<EffectState, Object>(this, expand); }

Object* EffectState::FindByName(const char* name) { return FindByNameAlong(name, {owner_, next_.Get()}); }

void EffectState::FindAllByName(const char* name, std::vector<Object*>& found) {
  FindAllByNameAlong(name, found, {owner_, next_.Get()});
}
