#include "scenegraph/scene/light_state.h"

#include <new>

#include "engine/model/block_pool.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"

QB_OBJECT_ENROLL(LightState)

void* LightState::operator new(size_t size) {
  if (void* block = model_blocks().take(size)) return block;
  throw std::bad_alloc();
}

void LightState::operator delete(void* block, size_t size) noexcept { model_blocks().give(block, size); }

Light* LightState::GetLight(int32_t i) const {
  return i >= 0 && i < kMaxLights ? lights_[static_cast<size_t>(i)].Get() : nullptr;
}

int32_t LightState::AttachLight(Light* light) {
  if (light == nullptr) return kMaxLights;
  int32_t empty = kMaxLights;
  for (int32_t i = 0; i < kMaxLights; ++i) {
    const Light* held = lights_[static_cast<size_t>(i)].Get();
    if (held == nullptr) {
      if (empty == kMaxLights) empty = i;
    } else if (held->GetId() == light->GetId()) {
      return kMaxLights;
    }
  }
  if (empty < kMaxLights) lights_[static_cast<size_t>(empty)] = light;
  return empty;
}

int32_t LightState::DetachLight(Light* light) {
  if (light == nullptr) return kMaxLights;
  for (int32_t i = 0; i < kMaxLights; ++i) {
    CountedRef<Light>& slot = lights_[static_cast<size_t>(i)];
    if (slot && slot->GetId() == light->GetId()) {
      slot.Reset();
      return i;
    }
  }
  return kMaxLights;
}

CountedRef<Light> LightState::RemoveLight(int32_t i) {
  if (i < 0 || i >= kMaxLights) return nullptr;
  CountedRef<Light> light;
  light.Swap(lights_[static_cast<size_t>(i)]);
  return light;
}

int32_t LightState::GetLightCount() const {
  int32_t count = 0;
  for (const CountedRef<Light>& light : lights_) count += light ? 1 : 0;
  return count;
}

RenderState* LightState::ResolveStack(int32_t count, RenderState* const* entries) {
  auto* merged = new LightState;
  // AttachLight on a fresh state, with the held IDs kept at hand: the merged
  // slots fill from 0 without gaps.
  int32_t ids[kMaxLights];
  int32_t held = 0;
  for (int32_t e = 0; e <= count && held < kMaxLights; ++e) {
    // The row holds light states only; anything else adds nothing.
    const LightState* state = ObjectCast<LightState>(entries[e]);
    if (state == nullptr) continue;
    for (const CountedRef<Light>& slot : state->lights_) {
      Light* light = slot.Get();
      if (light == nullptr) continue;
      const int32_t id = light->GetId();
      int32_t k = 0;
      while (k < held && ids[k] != id) ++k;
      if (k < held) continue;
      ids[held] = id;
      merged->lights_[static_cast<size_t>(held)] = light;
      if (++held == kMaxLights) break;
    }
  }
  return merged;
}

void LightState::RunControllers(float time) {
  RenderState::RunControllers(time);
  for (const CountedRef<Light>& light : lights_) {
    if (light) light->RunControllers(time);
  }
}

Object* LightState::FindByName(const char* name) {
  if (Object* found = Object::FindByName(name)) return found;
  for (const CountedRef<Light>& light : lights_) {
    if (!light) continue;
    if (Object* found = light->FindByName(name)) return found;
  }
  return nullptr;
}

void LightState::FindAllByName(const char* name, std::vector<Object*>& found) {
  Object::FindAllByName(name, found);
  for (const CountedRef<Light>& light : lights_) {
    if (light) light->FindAllByName(name, found);
  }
}

void LightState::StreamIn(ObjectStream& stream, LinkRecord& record) {
  RenderState::StreamIn(stream, record);
  for (int32_t i = 0; i < kMaxLights; ++i) stream.QueueLink(record);
}

void LightState::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  RenderState::ResolveLinks(stream, record);
  // A slot whose ID names nothing loaded, or an object of another class,
  // stays empty; two slots may name one light.
  for (CountedRef<Light>& light : lights_) stream.ResolveLink(record, light);
}

bool LightState::CollectLinks(ObjectStream& stream) {
  if (!RenderState::CollectLinks(stream)) return false;
  for (const CountedRef<Light>& light : lights_) {
    if (light) light->CollectLinks(stream);
  }
  return true;
}

void LightState::StreamOut(ObjectStream& stream) const {
  RenderState::StreamOut(stream);
  for (const CountedRef<Light>& light : lights_) stream.WriteLink(light.Get());
}

int32_t LightState::StreamBytes() const { return RenderState::StreamBytes() + 4 * kMaxLights; }
int32_t LightState::MemoryBytes() const { return ObjectMemoryBytes<LightState>(*this); }

DumpTree* LightState::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<LightState>, TYPE);
  DumpTree* node = NewDumpNode(1, TYPE, Object::BuildDumpTree(false));
  int32_t child = 1;
  for (const CountedRef<Light>& light : lights_) {
    if (light) node->PutChild(child++, light->BuildDumpTree(false));
  }
  return node;
}
