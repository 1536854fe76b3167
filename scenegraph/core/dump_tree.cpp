/*
 * Builds, expands and prints trees of owned text lines, and formats the labelled values that fill
 * them. The formatters return new[] texts; SetLine hands such a text to a node, whose destructor
 * frees it, and PutChild does the same for child nodes. A lazy node holds only its header until
 * Expand calls its function, puts the result in its place under the parent and deletes the lazy
 * node. Print shows the tree as it stands, so parts wanted in full must be expanded first.
 */
#include "scenegraph/core/dump_tree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/math/vector2f.h"
#include "scenegraph/math/vector3f.h"

namespace {

// Null texts print as "(null)" rather than being handed to "%s".
const char* Safe(const char* text) { return text ? text : "(null)"; }

// Grows a list so that index is inside, by the growth step and at least to
// index + 1.
template <class T>
void GrowFor(std::vector<T*>& list, int32_t index, int32_t growth) {
  if (index < static_cast<int32_t>(list.size())) return;
  // The growth step counts from index, not from the old size: a list of 3 asked for index 3
  // becomes 8 long with growth 5 and 4 long with growth 0. The 64-bit sum cannot overflow.
  int64_t wanted = std::max<int64_t>(int64_t{index} + 1, int64_t{index} + growth);
  list.resize(static_cast<size_t>(wanted), nullptr);
}

// Holds one float's text for a single call: the temporary lives to the end of the full expression,
// so its text may be passed to FormatText but not kept. The longest %f of a float takes 47
// characters.
struct Number {
  char text[64];
  explicit Number(float value) { FloatText(value, text, sizeof text); }
};

}  // namespace

char* FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs a copy made beforehand.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) length = 0;
  char* text = new char[static_cast<size_t>(length) + 1];
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, again);
  va_end(again);
  return text;
}

DumpTree::DumpTree(int32_t line_count, int32_t line_growth, int32_t child_count, int32_t child_growth)
    : lines_(static_cast<size_t>(std::max(line_count, 0)), nullptr),
      line_growth_(line_growth),
      children_(static_cast<size_t>(std::max(child_count, 0)), nullptr),
      child_growth_(child_growth) {}

DumpTree::DumpTree(Object* object, DumpExpand expand, const TypeRecord* record)
    : lines_{FormatTypeLabel(record, object ? object->GetName() : nullptr)}, expand_(expand), object_(object) {}

// The parent's list is not touched, so a node still in one must be taken out with PutChild before
// it is deleted.
DumpTree::~DumpTree() {
  for (char* line : lines_) delete[] line;
  // The subtree's nodes are taken out and deleted from one list, each with
  // no children left: a tree of any depth goes without recursion.
  std::vector<DumpTree*> dying;
  for (DumpTree* child : children_) {
    if (child) dying.push_back(child);
  }
  children_.clear();
  while (!dying.empty()) {
    DumpTree* node = dying.back();
    dying.pop_back();
    for (DumpTree* child : node->children_) {
      if (child) dying.push_back(child);
    }
    // Emptied before the delete, or the node's own destructor would delete children that are
    // already on the list.
    node->children_.clear();
    delete node;
  }
}

char* DumpTree::SetLine(int32_t index, char* text) {
  if (index < 0) {
    delete[] text;
    return nullptr;
  }
  GrowFor(lines_, index, line_growth_);
  char* old = lines_[static_cast<size_t>(index)];
  lines_[static_cast<size_t>(index)] = text;
  return old;
}

DumpTree* DumpTree::PutChild(int32_t index, DumpTree* child) {
  if (index < 0) {
    delete child;
    return nullptr;
  }
  GrowFor(children_, index, child_growth_);
  DumpTree* old = children_[static_cast<size_t>(index)];
  children_[static_cast<size_t>(index)] = child;
  if (child) child->parent_ = this;
  if (old) old->parent_ = nullptr;
  return old;
}

const char* DumpTree::GetLine(int32_t index) const {
  if (index < 0 || index >= LineCount()) return nullptr;
  if (index == 0 && IsLazy()) {
    // Cut to the buffer: names may be of any length.
    static char header[1024];
    // The object is measured at each call and must still exist then; 1536 bytes show as [1.50kb].
    std::snprintf(header, sizeof header, "%s [%0.2fkb]", Safe(lines_[0]), object_->StreamBytes() / 1024.0);
    return header;
  }
  return lines_[static_cast<size_t>(index)];
}

DumpTree* DumpTree::ChildAt(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

DumpTree* DumpTree::Expand() {
  if (!IsLazy()) return this;
  DumpTree* built = expand_(object_, true);
  if (parent_) {
    for (int32_t i = 0; i < parent_->ChildCount(); ++i) {
      if (parent_->children_[static_cast<size_t>(i)] == this) {
        parent_->PutChild(i, built);
        // PutChild has just cleared parent_, which the loop condition reads, so the search must
        // end here.
        break;
      }
    }
  }
  delete this;
  return built;
}

void DumpTree::Print(std::FILE* file, int32_t depth, int32_t indent) const {
  // Depth first, children in order, from a list rather than by recursion.
  std::vector<std::pair<const DumpTree*, int32_t>> pending{{this, depth}};
  while (!pending.empty()) {
    const auto [node, at] = pending.back();
    pending.pop_back();
    const int32_t blanks = std::max(at * indent, 0);
    std::fprintf(file, "%*s", blanks, "");
    std::fprintf(file, at < 10 ? "%d:  " : "%d: ", at);
    if (node->lines_.empty()) {
      std::fputs("<no header>\n", file);
    } else {
      std::fprintf(file, "%s\n", Safe(node->lines_[0]));
    }
    for (size_t i = 1; i < node->lines_.size(); ++i) std::fprintf(file, "%*s%s\n", blanks + 4, "", Safe(node->lines_[i]));
    // Pushed last to first, so that the first child is popped next and its whole subtree prints
    // before its sibling.
    for (auto child = node->children_.rbegin(); child != node->children_.rend(); ++child) {
      if (*child) pending.push_back({*child, at + 1});
    }
  }
}

void FloatText(float value, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  // NaN needs its own test because ordered comparisons with it are false. The largest finite float
  // of either sign also prints as infinite.
  if (std::isnan(value) || value <= -FLT_MAX) {
    std::snprintf(buffer, static_cast<size_t>(size), "-INFINITY");
  } else if (value >= FLT_MAX) {
    std::snprintf(buffer, static_cast<size_t>(size), "INFINITY");
  } else {
    std::snprintf(buffer, static_cast<size_t>(size), "%f", static_cast<double>(value));
  }
}

char* FormatTypeLabel(const TypeRecord* record, const char* name) {
  const char* type = record ? record->name : nullptr;
  return name ? FormatText("%s <%s>", Safe(type), name) : FormatText("%s", Safe(type));
}

char* DuplicateText(const char* text) { return FormatText("%s", Safe(text)); }

char* FormatInt(const char* label, int32_t value) { return FormatText("%s %d", Safe(label), value); }

char* FormatUnsigned(const char* label, uint32_t value) { return FormatText("%s %u", Safe(label), value); }

char* FormatUnsignedChar(const char* label, uint8_t value) {
  return FormatText("%s %u", Safe(label), static_cast<unsigned>(value));
}

char* FormatPointer(const char* label, const void* address) { return FormatText("%s %p", Safe(label), address); }

char* FormatPointer(const char* label, int32_t id) {
  // Through uint32_t first, so that a negative ID is not sign-extended to a 64-bit address: -1
  // becomes 0xffffffff.
  return FormatPointer(label, reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(id))));
}

char* FormatBool(const char* label, bool value) { return FormatText("%s %s", Safe(label), value ? "true" : "false"); }

char* FormatEnum(const char* label, const char* const* names, int32_t count, int32_t index) {
  if (names == nullptr || index < 0 || index >= count) return FormatText("%s ? %d", Safe(label), index);
  return FormatText("%s %s", Safe(label), Safe(names[index]));
}

char* FormatKeyword(const char* label, const char* const* names, int32_t count, int32_t index) {
  // An owned empty text rather than null, since Print shows a null line as "(null)".
  if (names == nullptr || index < 0 || index >= count) return FormatText("%s", "");
  return FormatText("%s %s", Safe(label), Safe(names[index]));
}

char* FormatFloat(const char* label, float value) { return FormatText("%s %s", Safe(label), Number(value).text); }

char* FormatFloats(const char* label, const char* format, std::initializer_list<float> values) {
  // Unused slots start as empty strings, so all six can be passed whatever the number of values,
  // and snprintf ignores those the format does not use: {1, 2} with "%s to %s" gives "1.000000 to
  // 2.000000". A format with more than six %s would read past the arguments.
  char numbers[6][64] = {};
  int32_t i = 0;
  for (float value : values) {
    if (i == 6) break;
    FloatText(value, numbers[i++], 64);
  }
  char body[448];
  std::snprintf(body, sizeof body, format, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5]);
  return FormatText("%s %s", Safe(label), body);
}

char* FormatVector2(const char* label, const Vector2f& value) {
  return FormatText("%s (x: %s, y: %s)", Safe(label), Number(value.x).text, Number(value.y).text);
}

char* FormatVector3(const char* label, const Vector3f& value) {
  return FormatText("%s (x: %s, y: %s, z: %s)", Safe(label), Number(value.x).text, Number(value.y).text,
                    Number(value.z).text);
}

char* FormatBoundingSphere(const char* label, const BoundingSphere& value) {
  return FormatText("%s (x: %s, y: %s, z: %s, r: %s)", Safe(label), Number(value.centre.x).text,
                    Number(value.centre.y).text, Number(value.centre.z).text, Number(value.radius).text);
}

char* FormatColorRGB(const char* label, const ColorRGB& value) {
  // The channels go straight to %f, so infinities and NaN appear as the C library writes them, not
  // in FloatText's form.
  return FormatText("%s (r: %f, g: %f, b: %f)", Safe(label), static_cast<double>(value.r),
                    static_cast<double>(value.g), static_cast<double>(value.b));
}

char* FormatQuaternion(const char* label, const Quaternion& value) {
  return FormatText("%s (w: %.3f, x: %.3f, y: %.3f, z: %.3f)", Safe(label), static_cast<double>(value.w),
                    static_cast<double>(value.x), static_cast<double>(value.y), static_cast<double>(value.z));
}
