// The part that light and texture states share: a render state holding a
// fixed row of counted links to objects of one class (lights, textures),
// streamed after the Object part as one link ID per slot (0 for empty). A
// slot whose link names nothing loaded, or an object of another class,
// stays empty. The held objects run their controllers after the state's,
// are searched after the state itself and dump as lazy children, each in
// slot order.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/scene/render_state.h"

// Derived is the concrete state (for its type record and size); Held has a
// RunControllers (time) of its own.
template <class Derived, class Held, int32_t N>
class HeldObjectsState : public RenderState {
 public:
  // Counts every change to what a state of the class holds, and every such
  // state made or destroyed: a merge worked out earlier from the same states
  // still holds while the count stays (see RenderState::ResolveStacks).
  static uint64_t& Revision() {
    static uint64_t revision = 0;
    return revision;
  }

  // The state's own chain, then each held object's, in slot order.
  void RunControllers(float time) override {
    RenderState::RunControllers(time);
    for (const CountedRef<Held>& held : held_) {
      if (held) held->RunControllers(time);
    }
  }

  // The state's own name test, then each held object's search in slot order.
  Object* FindByName(const char* name) override {
    if (Object* found = Object::FindByName(name)) return found;
    for (const CountedRef<Held>& held : held_) {
      if (!held) continue;
      if (Object* found = held->FindByName(name)) return found;
    }
    return nullptr;
  }
  void FindAllByName(const char* name, std::vector<Object*>& found) override {
    Object::FindAllByName(name, found);
    for (const CountedRef<Held>& held : held_) {
      if (held) held->FindAllByName(name, found);
    }
  }

  void StreamIn(ObjectStream& stream, LinkRecord& record) override {
    RenderState::StreamIn(stream, record);
    for (int32_t i = 0; i < N; ++i) stream.QueueLink(record);
  }
  void ResolveLinks(ObjectStream& stream, LinkRecord& record) override {
    RenderState::ResolveLinks(stream, record);
    for (CountedRef<Held>& held : held_) stream.ResolveLink(record, held);
    ++Revision();
  }
  bool CollectLinks(ObjectStream& stream) override {
    if (!RenderState::CollectLinks(stream)) return false;
    for (const CountedRef<Held>& held : held_) {
      if (held) held->CollectLinks(stream);
    }
    return true;
  }
  void StreamOut(ObjectStream& stream) const override {
    RenderState::StreamOut(stream);
    for (const CountedRef<Held>& held : held_) stream.WriteLink(held.Get());
  }
  int32_t StreamBytes() const override { return RenderState::StreamBytes() + 4 * N; }
  int32_t MemoryBytes() const override { return ObjectMemoryBytes<Derived>(*this); }

  // One line, the type label; children the Object part, then each held
  // object unexpanded.
  DumpTree* BuildDumpTree(bool expand) override {
    if (!expand) return LazyDumpNode(&DumpPartOf<Derived>, Derived::TYPE);
    DumpTree* node = NewDumpNode(1, Derived::TYPE, Object::BuildDumpTree(false));
    int32_t child = 1;
    for (const CountedRef<Held>& held : held_) {
      if (held) node->PutChild(child++, held->BuildDumpTree(false));
    }
    return node;
  }

 protected:
  // A state made where another one was destroyed must not pass for it.
  HeldObjectsState() { ++Revision(); }
  // The held objects are released before the RenderState part goes.
  ~HeldObjectsState() override { ++Revision(); }

  // Slot i, uncounted; null outside 0 to N - 1.
  Held* HeldAt(int32_t i) const { return i >= 0 && i < N ? held_[static_cast<size_t>(i)].Get() : nullptr; }
  // Empties slot i and hands over what it held; null outside.
  CountedRef<Held> TakeAt(int32_t i) {
    CountedRef<Held> taken;
    if (i >= 0 && i < N) {
      taken.Swap(held_[static_cast<size_t>(i)]);
      ++Revision();
    }
    return taken;
  }
  // Slot i takes the object (null empties it).
  void HoldAt(int32_t i, Held* object) {
    CountedRef<Held>& slot = held_[static_cast<size_t>(i)];
    if (slot.Get() == object) return;
    slot = object;
    ++Revision();
  }

 public:
  // Stores a merge's picks, slot by slot, where they differ from what is
  // held; a refill that changes nothing writes nothing.
  void TakePicks(Held* const (&picked)[N]) {
    for (int32_t i = 0; i < N; ++i) HoldAt(i, picked[i]);
  }
  bool HoldsPicks(Held* const (&picked)[N]) const {
    for (int32_t i = 0; i < N; ++i) {
      if (held_[static_cast<size_t>(i)].Get() != picked[i]) return false;
    }
    return true;
  }

 protected:
  // The slots that hold an object.
  int32_t HeldCount() const {
    int32_t count = 0;
    for (const CountedRef<Held>& held : held_) count += held ? 1 : 0;
    return count;
  }

  std::array<CountedRef<Held>, N> held_;
};
