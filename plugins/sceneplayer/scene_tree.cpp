/*
 * Turns an object's dump tree into the items of a tree dialog, building branches only when they
 * are opened. The constructor adds the file item and the root below it; expand later swaps an
 * item's placeholder for its real lines and children. Items sit in one list and refer to each
 * other by index, and an unopened item also points to the dump node it will be filled from. An
 * object's image follows from its class, found by the type name that starts its label.
 */
#include "plugins/sceneplayer/scene_tree.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/effect_state.h"
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/render_state.h"

namespace sceneplayer {
namespace {

constexpr std::string_view kPrefix = "Ovk";
constexpr const char* kPlaceholder = "Dummy";
constexpr const char* kChoice = "Scene Graph Tree";

// The class of a type label ("OvkNode <name> [..]"), or null.
const TypeRecord* record_of_label(std::string_view label) {
  // A label without a blank gives npos here, and substr then takes the whole label as the type
  // name.
  const size_t end = label.find(' ');
  const std::string_view type = label.substr(0, end);
  for (const TypeRecord& record : kTypeRecords) {
    if (record.name && type == record.name) return &record;
  }
  return nullptr;
}

// A class counts as derived from itself. A null record, from an unknown label, derives from
// nothing and so ends up with the plain object image.
bool derives(const TypeRecord* record, const TypeRecord* base) {
  for (; record; record = record->base) {
    if (record == base) return true;
  }
  return false;
}

int32_t class_image(std::string_view label) {
  const TypeRecord* record = record_of_label(label);
  // Camera and light nodes before plain nodes: they are nodes too.
  const std::pair<const TypeRecord*, int32_t> kinds[] = {
      {CameraNode::TYPE, kImageCamera},    {Camera::TYPE, kImageCamera},
      {LightNode::TYPE, kImageLight},      {Light::TYPE, kImageLight},
      {Geometry::TYPE, kImageGeometry},    {Node::TYPE, kImageNode},
      {RenderState::TYPE, kImageRenderState}, {Controller::TYPE, kImageController},
      {EffectState::TYPE, kImageEffect},
  };
  // The first match decides, so a derived class has to stand above its base in the table.
  for (const auto& [base, image] : kinds) {
    if (derives(record, base)) return image;
  }
  return kImageObject;
}

// The name must be followed by a blank or the end of the line, so a longer class name that merely
// begins with Object's is turned down.
bool names_object_part(const char* line) {
  const std::string_view text = line ? line : "";
  const std::string_view object = Object::TYPE->name;
  return text.substr(0, object.size()) == object && (text.size() == object.size() || text[object.size()] == ' ');
}

// 16 x 15 pictures drawn here: a shape in a colour per image.
constexpr int kImageWidth = 16, kImageHeight = 15;
using PixelsT = std::array<uint8_t, kImageWidth * kImageHeight * 3>;

enum class ShapeE { square, circle, diamond, triangle, ring, bar };

PixelsT draw_image(ShapeE shape, uint8_t r, uint8_t g, uint8_t b) {
  PixelsT pixels;
  for (int y = 0; y < kImageHeight; ++y) {
    for (int x = 0; x < kImageWidth; ++x) {
      // The centre lies between columns 7 and 8 and on row 7.
      const float dx = float(x) - 7.5f, dy = float(y) - 7.0f;
      const float radius = std::sqrt(dx * dx + dy * dy);
      bool inside = false;
      switch (shape) {
        case ShapeE::square: inside = std::fabs(dx) < 6 && std::fabs(dy) < 6; break;
        case ShapeE::circle: inside = radius < 6.5f; break;
        case ShapeE::diamond: inside = std::fabs(dx) + std::fabs(dy) < 7.5f; break;
        // The half-width grows by 0.6 a row: row 2 stays empty because dx is at least 0.5, row 3
        // fills columns 7 and 8, and row 13, with 6.6, fills columns 1 to 14.
        case ShapeE::triangle: inside = y >= 2 && y <= 13 && std::fabs(dx) <= float(y - 2) * 0.6f; break;
        case ShapeE::ring: inside = radius < 6.5f && radius > 3.5f; break;
        case ShapeE::bar: inside = std::fabs(dy) < 2.5f && std::fabs(dx) < 6.5f; break;
      }
      uint8_t* p = &pixels[size_t((y * kImageWidth + x) * 3)];
      p[0] = inside ? r : 255;
      p[1] = inside ? g : 255;
      p[2] = inside ? b : 255;
    }
  }
  return pixels;
}

}  // namespace

SceneTreeModel::SceneTreeModel(const char* file_name, Object* root) : dump_(new DumpTree(1, 0, 1, 0)) {
  add_item(-1, file_name ? file_name : "", kImageFile);
  if (root == nullptr) return;
  dump_->SetLine(0, DuplicateText(file_name));
  dump_->PutChild(0, root->BuildDumpTree(false));
  insert_node(0, dump_->ChildAt(0), false);
}

SceneTreeModel::~SceneTreeModel() = default;

int32_t SceneTreeModel::add_item(int32_t parent, std::string text, int32_t image) {
  const auto id = int32_t(items_.size());
  // The id is the index in this list. Growing the list may move its items, so hold ids, not
  // references, across this call.
  items_.push_back({std::move(text), image, parent, {}, nullptr});
  if (parent >= 0) items_[size_t(parent)].children.push_back(id);
  return id;
}

void SceneTreeModel::insert_node(int32_t parent, DumpTree* node, bool at_once) {
  // A lazy node's first line carries the object's stream size.
  const char* line = node->GetLine(0);
  std::string text = line ? line : "";
  int32_t image = kImageValue;
  if (std::string_view(text).substr(0, kPrefix.size()) == kPrefix) {
    // The image is chosen before the prefix is erased, because the class records are looked up by
    // the full name.
    image = class_image(text);
    text.erase(0, kPrefix.size());
  }
  const int32_t id = add_item(parent, std::move(text), image);
  if (at_once) {
    insert_contents(id, node->Expand());
    return;
  }
  // The node is borrowed and must still exist when expand follows this pointer.
  items_[size_t(id)].pending = node;
  add_item(id, kPlaceholder, kImageValue);
}

void SceneTreeModel::insert_contents(int32_t id, DumpTree* node) {
  for (int32_t i = 1; i < node->LineCount(); ++i) {
    const char* line = node->GetLine(i);
    add_item(id, line ? line : "", kImageValue);
  }
  // Object's own part has no base: its first child is a list like the others.
  const bool base_first = !names_object_part(node->GetLine(0));
  // The first child is the base class part. It is filled in at once, and its own base in turn, so
  // opening an object shows its whole class chain; the other children wait for expand.
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    if (DumpTree* child = node->ChildAt(i)) insert_node(id, child, i == 0 && base_first);
  }
}

bool SceneTreeModel::expand(int32_t id) {
  if (id < 0 || id >= item_count()) return false;
  DumpTree* node = items_[size_t(id)].pending;
  if (node == nullptr) return false;
  // Cleared first, so that a second call returns false instead of adding the contents twice.
  items_[size_t(id)].pending = nullptr;
  // Only the link goes; the placeholder stays in the list, so no id shifts. With file 0, root 1
  // and placeholder 2, opening the root numbers its contents from 3.
  items_[size_t(id)].children.clear();  // the placeholder
  insert_contents(id, node->Expand());
  return true;
}

const platform::TreeDialogImage* scene_tree_images() {
  static const std::array<PixelsT, kSceneTreeImageCount> pixels = {
      draw_image(ShapeE::square, 90, 90, 90),     // file
      draw_image(ShapeE::circle, 128, 128, 128),  // object
      draw_image(ShapeE::diamond, 40, 110, 200),  // node
      draw_image(ShapeE::triangle, 40, 160, 60),  // geometry
      draw_image(ShapeE::ring, 200, 120, 30),     // camera
      draw_image(ShapeE::circle, 230, 200, 20),   // light
      draw_image(ShapeE::square, 170, 60, 170),   // render state
      draw_image(ShapeE::diamond, 200, 50, 50),   // controller
      draw_image(ShapeE::triangle, 30, 170, 170), // effect
      draw_image(ShapeE::bar, 60, 60, 60),        // value
  };
  // These entries point into the pixel arrays above; both are static, so the returned pointer
  // stays valid after the call.
  static const std::array<platform::TreeDialogImage, kSceneTreeImageCount> images = [] {
    std::array<platform::TreeDialogImage, kSceneTreeImageCount> list{};
    for (size_t i = 0; i < list.size(); ++i) list[i] = {pixels[i].data(), kImageWidth, kImageHeight};
    return list;
  }();
  return images.data();
}

bool show_scene_tree(const char* file_name, Object* root) {
  SceneTreeModel model(file_name, root);
  return platform::show_tree_dialog(file_name, kChoice, model, scene_tree_images(), kSceneTreeImageCount);
}

}  // namespace sceneplayer
