/*
 * Keeps a subtree hidden except while the renderer draws its gloss passes. Construction and link
 * resolution both hand the subtree to the hiding member, Draw lifts the hiding for one call, and
 * destruction ends it. One field list drives both streaming and the dump.
 */
#include "scenegraph/scene/gloss_map.h"

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(GlossMap)

GlossMap::GlossMap() : Node(1, 1) {}

GlossMap::GlossMap(Spatial* objects, Texture* texture, int32_t unit)
    : Node(1, 1),
      textureUnit(unit),
      objects_(objects),
      texture_state_(new TextureState),
      blending_state_(new BlendingState) {
  objects_hidden_.TakeOver(objects_.Get());
  texture_state_->SetTexture(unit, texture);
  blending_state_->enabled = true;
  // The result is source + destination * source alpha: source 0.2 with alpha 0.5 over 0.8 gives
  // 0.2 + 0.4 = 0.6.
  blending_state_->srcFunc = BlendingState::ONE;
  blending_state_->dstFunc = BlendingState::SRC_ALPHA;
  blending_state_->srcAlphaFunc = BlendingState::ONE;
  blending_state_->dstAlphaFunc = BlendingState::SRC_ALPHA;
}

// The body runs before the members are destroyed, so the link still holds the objects here.
GlossMap::~GlossMap() { objects_hidden_.Show(objects_.Get()); }

void GlossMap::Draw(Renderer* renderer) {
  // A scope guard: the objects stay shown until the renderer call has returned.
  const ShownDuringDraw shown(objects_hidden_, objects_.Get());
  renderer->DrawGlossMap(this);
}

void GlossMap::RefreshWorldBound() {
  if (!effect_node::MergeMemberBounds(worldBound, {objects_.Get()})) Node::RefreshWorldBound();
}

Object* GlossMap::FindByName(const char* name) {
  return effect_node::FindByName(*this, name, {texture_state_.Get(), blending_state_.Get()});
}

void GlossMap::FindAllByName(const char* name, std::vector<Object*>& found) {
  effect_node::FindAllByName(*this, name, found, {texture_state_.Get(), blending_state_.Get()});
}

// --- stream, sizes, dump ---

constexpr auto GlossMap::Fields() {
  // The order is the stored order, so rearranging entries breaks existing streams.
  return StreamFields(Dumped("texture unit =", &GlossMap::textureUnit), Link(&GlossMap::objects_),
                      Link(&GlossMap::texture_state_), Link(&GlossMap::blending_state_));
}

QB_STREAM_FIELDS_ONLY(GlossMap, Node, Fields())

void GlossMap::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  Fields().ResolveLinks(stream, record, *this);
  // Must follow the field links: until they are resolved, objects_ is not yet set.
  objects_hidden_.TakeOver(objects_.Get(), stream);
}

bool GlossMap::CollectLinks(ObjectStream& stream) {
  if (!Node::CollectLinks(stream)) return false;
  Fields().CollectLinks(stream, *this);
  return true;
}

int32_t GlossMap::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

QB_STREAM_DUMP_WITH_LINKS(GlossMap, Node, Fields())
