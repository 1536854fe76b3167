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
  blending_state_->srcFunc = BlendingState::ONE;
  blending_state_->dstFunc = BlendingState::SRC_ALPHA;
  blending_state_->srcAlphaFunc = BlendingState::ONE;
  blending_state_->dstAlphaFunc = BlendingState::SRC_ALPHA;
}

GlossMap::~GlossMap() { objects_hidden_.Show(objects_.Get()); }

void GlossMap::Draw(Renderer* renderer) {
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

constexpr auto kGlossMapFields = StreamFields(&GlossMap::textureUnit);

void GlossMap::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Node::StreamIn(stream, record);
  kGlossMapFields.Read(stream, *this);
  for (int32_t i = 0; i < 3; ++i) stream.QueueLink(record);
}

void GlossMap::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  stream.ResolveLink(record, objects_);
  stream.ResolveLink(record, texture_state_);
  stream.ResolveLink(record, blending_state_);
  objects_hidden_.TakeOver(objects_.Get(), stream);
}

bool GlossMap::CollectLinks(ObjectStream& stream) {
  if (!Node::CollectLinks(stream)) return false;
  effect_node::CollectMembers(stream, {objects_.Get(), texture_state_.Get(), blending_state_.Get()});
  return true;
}

void GlossMap::StreamOut(ObjectStream& stream) const {
  Node::StreamOut(stream);
  kGlossMapFields.Write(stream, *this);
  stream.WriteLink(objects_.Get());
  stream.WriteLink(texture_state_.Get());
  stream.WriteLink(blending_state_.Get());
}

int32_t GlossMap::StreamBytes() const { return Node::StreamBytes() + kGlossMapFields.kBytes + 12; }

int32_t GlossMap::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

DumpTree* GlossMap::BuildDumpTree(bool expand) {
  return DumpPart<GlossMap, Node>(
      this, expand, [this] { return DumpLines{FormatInt("texture unit =", textureUnit)}; },
      [this](DumpTree* node) {
        effect_node::PutMemberDumps(node, {objects_.Get(), texture_state_.Get(), blending_state_.Get()});
      });
}
