// The children of a composition object under the snapshot rule: a list either
// owns its elements and releases them, or shares the elements of the object
// it is a snapshot of. A deep copy always leaves the list owning fresh
// duplicates, also in a snapshot, so nothing is released twice or lost.
#pragma once
#include <algorithm>
#include <vector>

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
  std::vector<T*>& items() { return items_; }
  const std::vector<T*>& items() const { return items_; }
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
    std::vector<T*> old;
    old.swap(items_);
    if (owned_)
      for (T* item : old) item->release();
  }

  // Replaces the elements with duplicates of the other list's. The duplicates
  // are made first, so copying from a list that shares our elements is safe.
  void copy_from(const ChildListT& other) {
    if (&other == this) return;
    std::vector<T*> copies;
    copies.reserve(other.items_.size());
    for (T* item : other.items_)
      if (T* copy_of = static_cast<T*>(item->duplicate())) copies.push_back(copy_of);
    drop();
    items_.swap(copies);
    owned_ = true;
  }

  // Takes the other list's pointers. A snapshot never owns what it shares; a
  // snapshot's own duplicates from an earlier copy are released first.
  void share(const ChildListT& other, bool owner_is_snapshot) {
    if (&other == this) return;
    if (owned_ && owner_is_snapshot) {
      for (T* item : items_)
        if (std::find(other.items_.begin(), other.items_.end(), item) == other.items_.end())
          item->release();
    }
    items_ = other.items_;
    owned_ = !owner_is_snapshot;
  }

 private:
  std::vector<T*> items_;
  bool owned_;
};
