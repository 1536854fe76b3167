// The map from parameter ID to an animatable member of an object. A class
// enters a handful of members (five for every spatial, about twenty at most),
// so the entries sit in one array sorted by ID: one block per object instead
// of a node per entry (from the engine's block pool), and a look-up reads one
// or two cache lines.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/model/block_pool.h"

// What a member entered in the parameter map holds. A writer asks for the
// kind it writes, so a controller aimed at the wrong member writes nothing.
enum class ParamKind : uint8_t { Byte, Int32, Float, Float2, Float3, Int3, Quaternion };

constexpr int32_t ParamKindBytes(ParamKind kind) {
  switch (kind) {
    case ParamKind::Byte: return 1;
    case ParamKind::Int32:
    case ParamKind::Float: return 4;
    case ParamKind::Float2: return 8;
    case ParamKind::Float3:
    case ParamKind::Int3: return 12;
    case ParamKind::Quaternion: return 16;
  }
  return 0;
}

struct ParameterEntry {
  void* address;
  ParamKind kind;
};

class ParameterMap {
 public:
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // False (the old entry stays) when the ID is present.
  bool Insert(int32_t id, const ParameterEntry& entry) {
    // Constructors enter their members in rising order: most go last,
    // without a search.
    const size_t at = entries_.empty() || entries_.back().id < id ? entries_.size() : Position(id);
    if (Holds(at, id)) return false;
    // Most classes enter their members with one block's room.
    if (entries_.capacity() == 0) entries_.reserve(kFirstRoom);
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), Slot{id, entry.kind, entry.address});
    return true;
  }
  // How many entries went: 0 or 1.
  size_t Erase(int32_t id) {
    const size_t at = Position(id);
    if (!Holds(at, id)) return 0;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
    return 1;
  }
  // False (out untouched) when the ID is missing.
  bool Find(int32_t id, ParameterEntry& out) const {
    const size_t at = Position(id);
    if (!Holds(at, id)) return false;
    out = ParameterEntry{entries_[at].address, entries_[at].kind};
    return true;
  }

 private:
  static constexpr size_t kFirstRoom = 8;
  struct Slot {
    int32_t id;
    ParamKind kind;
    void* address;
  };
  // The first entry whose ID is not below id.
  size_t Position(int32_t id) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), id, [](const Slot& s, int32_t v) { return s.id < v; });
    return static_cast<size_t>(at - entries_.begin());
  }
  bool Holds(size_t at, int32_t id) const { return at < entries_.size() && entries_[at].id == id; }

  std::vector<Slot, BlockAllocatorT<Slot>> entries_;
};
