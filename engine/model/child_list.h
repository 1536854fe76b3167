// The children of a composition object under the snapshot rule: a list either
// owns its elements and releases them, or shares the elements of the object
// it is a snapshot of. A deep copy always leaves the list owning fresh
// duplicates, also in a snapshot, and only a snapshot shares on restore, so
// nothing is released twice or lost.
#pragma once
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/model/block_pool.h"

// The pointers of a list of children, kept in model pool blocks.
template <class T>
using ChildVectorT = std::vector<T*, BlockAllocatorT<T*>>;

template <class T>
class ChildListT {
 public:
  explicit ChildListT(bool owned) : owned_(owned) {}
  ChildListT(const ChildListT&) = delete;
  ChildListT& operator=(const ChildListT&) = delete;
  ~ChildListT() { drop(); }

  int count() const { return static_cast<int>(items_.size()); }
  bool valid(int index) const { return index >= 0 && index < count(); }
  // Null for an index out of range.
  T* at(int index) const { return valid(index) ? items_[index] : nullptr; }
  ChildVectorT<T>& items() { return items_; }
  const ChildVectorT<T>& items() const { return items_; }
  bool owned() const { return owned_; }

  void append(T* item) { items_.push_back(item); }
  // Takes the element out of the list; the caller owns it from then on.
  // Null for an index out of range.
  T* remove(int index) {
    if (!valid(index)) return nullptr;
    T* item = items_[index];
    items_.erase(items_.begin() + index);
    return item;
  }

  // Releases the elements when the list owns them, then empties it.
  void drop() {
    ChildVectorT<T> old;
    old.swap(items_);
    if (owned_)
      for (T* item : old)
        if (item) item->release();
  }

  // Replaces the elements with duplicates of the other list's. The duplicates
  // are made first, so copying from a list that shares our elements is safe.
  void copy_from(const ChildListT& other) {
    if (&other == this) return;
    ChildVectorT<T> copies;
    copies.reserve(other.items_.size());
    for (T* item : other.items_)
      if (T* copy_of = static_cast<T*>(item->duplicate())) copies.push_back(copy_of);
    drop();
    items_.swap(copies);
    owned_ = true;
  }

  // As copy_from, but all or nothing: when one duplicate cannot be made the
  // list stays as it was and false is answered, so positions never shift.
  bool copy_whole(const ChildListT& other) {
    if (&other == this) return true;
    ChildVectorT<T> copies;
    copies.reserve(other.items_.size());
    for (T* item : other.items_) {
      T* copy_of = item ? static_cast<T*>(item->duplicate()) : nullptr;
      if (item && !copy_of) {
        for (T* made : copies)
          if (made) made->release();
        return false;
      }
      copies.push_back(copy_of);
    }
    drop();
    items_.swap(copies);
    owned_ = true;
    return true;
  }

  // Fixed children, made by the owner itself so that they report to it (an
  // effect's gizmos): fresh ones replace the current ones, owned from then on.
  void adopt(ChildVectorT<T> fresh) {
    drop();
    items_.swap(fresh);
    owned_ = true;
  }
  // Each fixed child takes the values of the other's child at its place; it
  // keeps its identity and its parent.
  void copy_each(const ChildListT& other) {
    for (size_t i = 0; i < items_.size() && i < other.items_.size(); ++i)
      if (items_[i] && other.items_[i]) items_[i]->copy(other.items_[i]);
  }
  // Restore of fixed children: a snapshot shares the other's (share); a live
  // owner keeps its own and takes the other's values, so two live lists
  // never hold the same children.
  void restore_fixed(const ChildListT& other, bool owner_is_snapshot) {
    if (owner_is_snapshot)
      share(other, true);
    else
      copy_each(other);
  }

  // Takes the other list's pointers when the owner is a snapshot, which never
  // owns what it shares; its own duplicates from an earlier copy are released
  // first. A live owner releases what it holds, so two live lists never hold
  // the same elements: it takes duplicates instead.
  void share(const ChildListT& other, bool owner_is_snapshot) {
    if (&other == this) return;
    if (!owner_is_snapshot) {
      copy_from(other);
      return;
    }
    if (owned_) {
      for (T* item : items_)
        if (item && std::find(other.items_.begin(), other.items_.end(), item) == other.items_.end())
          item->release();
    }
    items_ = other.items_;
    owned_ = false;
  }

 private:
  ChildVectorT<T> items_;
  bool owned_;
};
