// The text dump of scene-graph objects: a tree of owned text lines, built
// lazily (an unexpanded node stands for one class part of an object and
// expands on request), printed with one header line per node. The formatters
// make the labelled value lines: label, one blank, value, as new[] texts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "scenegraph/core/object.h"

struct Vector2f;
struct Vector3f;
struct Quaternion;
struct ColorRGB;
struct BoundingSphere;

class DumpTree {
 public:
  // Null lines and null children; lists grow past these counts on demand.
  DumpTree(int32_t line_count, int32_t line_growth, int32_t child_count, int32_t child_growth);
  // A lazy node: one line, the record's type label and the object's name.
  DumpTree(Object* object, DumpExpand expand, const TypeRecord* record);
  DumpTree(const DumpTree&) = delete;
  DumpTree& operator=(const DumpTree&) = delete;
  ~DumpTree();

  // Stores an owned text and returns the replaced line, which the caller then
  // owns. A negative index stores nothing (the text is freed) and gives null.
  char* SetLine(int32_t index, char* text);
  // The same for children; the child's parent becomes this node.
  DumpTree* PutChild(int32_t index, DumpTree* child);

  // Line 0 of a lazy node carries the object's stream size, "[%0.2fkb]", in
  // a shared buffer valid until the next such call. Null past the end.
  const char* GetLine(int32_t index) const;
  int32_t LineCount() const { return static_cast<int32_t>(lines_.size()); }
  int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
  DumpTree* ChildAt(int32_t index) const;
  DumpTree* Parent() const { return parent_; }
  bool IsLazy() const { return object_ != nullptr && expand_ != nullptr; }
  // What a lazy node stands for: the object and the class part it expands
  // to; null for other nodes. Lets a walk expand each part once.
  Object* LazyObject() const { return IsLazy() ? object_ : nullptr; }
  DumpExpand LazyExpand() const { return IsLazy() ? expand_ : nullptr; }

  // Replaces a lazy node by its expansion, in its parent's child list when it
  // has a parent, and destroys the lazy node. Returns the new node (the caller
  // owns it when there was no parent); a node that is not lazy is returned
  // unchanged.
  DumpTree* Expand();

  // Header and lines at depth x indent blanks, then the children one deeper.
  // Never expands.
  void Print(std::FILE* file, int32_t depth, int32_t indent) const;

 private:
  std::vector<char*> lines_;
  int32_t line_growth_ = 0;
  std::vector<DumpTree*> children_;
  int32_t child_growth_ = 0;
  DumpExpand expand_ = nullptr;
  Object* object_ = nullptr;
  DumpTree* parent_ = nullptr;
};

// Writes "INFINITY", "-INFINITY" (also for NaN) or "%f"; size >= 64 holds
// every float.
void FloatText(float value, char* buffer, int32_t size);

char* FormatTypeLabel(const TypeRecord* record, const char* name);
// A line of free form, printf-style, for values that share one line.
__attribute__((format(printf, 1, 2))) char* FormatText(const char* format, ...);
char* DuplicateText(const char* text);
char* FormatInt(const char* label, int32_t value);
char* FormatUnsigned(const char* label, uint32_t value);
char* FormatUnsignedChar(const char* label, uint8_t value);
char* FormatPointer(const char* label, const void* address);
// A 32-bit ID shown the way an address is.
char* FormatPointer(const char* label, int32_t id);
char* FormatBool(const char* label, bool value);
// An index outside the table's count gives the label, "?" and the number.
char* FormatEnum(const char* label, const char* const* names, int32_t count, int32_t index);
// "label NAME" for an index inside the table; an empty text otherwise, so
// that a stored value outside its list leaves an empty line.
char* FormatKeyword(const char* label, const char* const* names, int32_t count, int32_t index);
template <size_t N>
char* FormatKeyword(const char* label, const char* const (&names)[N], int32_t index) {
  return FormatKeyword(label, names, static_cast<int32_t>(N), index);
}
char* FormatFloat(const char* label, float value);
// "label " and the format, whose %s take the values (at most six) in dump
// form: for several numbers on one line.
char* FormatFloats(const char* label, const char* format, std::initializer_list<float> values);
char* FormatVector2(const char* label, const Vector2f& value);
char* FormatVector3(const char* label, const Vector3f& value);
char* FormatBoundingSphere(const char* label, const BoundingSphere& value);
char* FormatColorRGB(const char* label, const ColorRGB& value);
char* FormatQuaternion(const char* label, const Quaternion& value);

// A class part's own dump lines, as new[] texts the node takes over.
using DumpLines = std::vector<char*>;

// The dump node of class part C of an object: lazy unless expand; expanded,
// line 0 the type label and the name, then the texts lines() gives, child 0
// the lazy node of part Base (the part the class's dump shows under it,
// usually its direct base), and after it what more(node) adds. The lines
// are made only when expanding.
template <class C, class Base, class Lines, class More>
DumpTree* DumpPart(C* object, bool expand, Lines&& lines, More&& more) {
  if (!expand) return new DumpTree(object, &DumpPartOf<C>, C::TYPE);
  DumpLines own = lines();
  DumpTree* node = new DumpTree(1 + static_cast<int32_t>(own.size()), 0, 1, 0);
  node->SetLine(0, FormatTypeLabel(C::TYPE, object->GetName()));
  for (size_t i = 0; i < own.size(); ++i) node->SetLine(static_cast<int32_t>(i) + 1, own[i]);
  node->PutChild(0, object->Base::BuildDumpTree(false));
  more(node);
  return node;
}
template <class C, class Base, class Lines>
DumpTree* DumpPart(C* object, bool expand, Lines&& lines) {
  return DumpPart<C, Base>(object, expand, lines, [](DumpTree*) {});
}
// ... for a part with no lines of its own.
template <class C, class Base>
DumpTree* DumpPart(C* object, bool expand) {
  return DumpPart<C, Base>(object, expand, [] { return DumpLines{}; });
}
