/*
 * Lights its objects through a normal map: the direction to the light goes into the mesh's vertex
 * colours, and a dot product combiner sets it against the map's texels. The constructor prepares a
 * plain texture state, a three-stage modulated one and a multiplying blend state, and Draw hands
 * the node to the renderer. The objects are a member outside the child list, so drawing, bounds
 * and streaming treat them explicitly. ComputeLightVectors works in the mesh's model space and
 * overwrites its colours.
 */
#include "scenegraph/scene/bump_map.h"

#include <cmath>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/renderer.h"
#include "scenegraph/scene/tri_mesh.h"

QB_OBJECT_ENROLL(BumpMap)

namespace {

// Serves both as an edge length in model units and as a difference of texture coordinates.
constexpr float kDegenerate = 1e-5f;
// Black can mark a vertex without a vector: decoded it is (-1, -1, -1), longer than a unit vector
// on perpendicular unit axes can be.
const ColorRGB kUnset{0.0f, 0.0f, 0.0f};
// A corner of a triangle degenerate in space or in texture space.
const ColorRGB kStraightUp{0.0f, 0.0f, 1.0f};

// A missing array counts as empty, so one comparison rejects both a null and a short one.
template <class Container>
int32_t CountOf(const CountedRef<Container>& container) {
  return container ? container->GetCount() : 0;
}

}  // namespace

// Creates no states or textures; in a streamed node they arrive with ResolveLinks.
BumpMap::BumpMap() : Node(1, 1) {}

namespace {

// A unit's combiner on the colour channels: function (source 0, source 1),
// both operands the sources' colours.
void CombineRGB(Texture& texture, int32_t function, int32_t source0, int32_t source1) {
  texture.apply = Texture::COMBINE;
  texture.combineFuncRGB = function;
  texture.combineSrcRGB[0] = source0;
  texture.combineSrcRGB[1] = source1;
  texture.combineOpRGB[0] = Texture::SRC_COLOR;
  texture.combineOpRGB[1] = Texture::SRC_COLOR;
}

// A texture without image that combines the previous unit's result with its
// constant colour.
Texture* ConstantStage(int32_t function, int32_t source0, int32_t source1, const ColorRGB& color) {
  // Returned as a bare pointer: the caller must hand it to an owner at once, as the constructor
  // does through SetTexture.
  auto* stage = new Texture;
  CombineRGB(*stage, function, source0, source1);
  stage->blendColor = color;
  return stage;
}

}  // namespace

// Changes the given bump texture in place, and both texture states share it. The light's colours
// are copied into the stages, so a later change to the light does not reach them until the
// modulation setters run; without a light both constants are black.
BumpMap::BumpMap(Spatial* objects, Texture* bump_texture, Light* light, bool new_modulated)
    : Node(1, 1),
      modulated(new_modulated),
      objects_(objects),
      bump_texture_(bump_texture),
      plain_state_(new TextureState),
      modulated_state_(new TextureState),
      light_(light),
      blending_state_(new BlendingState) {
  objects_hidden_.TakeOver(objects_.Get());
  // The normal map's texels against the light vectors in the vertex colours.
  if (bump_texture_) {
    CombineRGB(*bump_texture_, Texture::COMBINE_DOT3_RGB, Texture::SOURCE_TEXTURE, Texture::SOURCE_PRIMARY_COLOR);
  }
  plain_state_->SetTexture(0, bump_texture_.Get());
  const ColorRGB none(0.0f, 0.0f, 0.0f);
  modulated_state_->SetTexture(0, bump_texture_.Get());
  modulated_state_->SetTexture(1, ConstantStage(Texture::COMBINE_MODULATE, Texture::SOURCE_CONSTANT,
                                                Texture::SOURCE_PREVIOUS, light_ ? light_->diffuse : none));
  modulated_state_->SetTexture(2, ConstantStage(Texture::COMBINE_ADD, Texture::SOURCE_PREVIOUS,
                                                Texture::SOURCE_CONSTANT, light_ ? light_->ambient : none));
  // The second pass multiplies the first by what it draws.
  blending_state_->enabled = true;
  // Source times destination plus destination times zero: 0.6 drawn over 0.5 leaves 0.3.
  blending_state_->srcFunc = BlendingState::DST_COLOR;
  blending_state_->dstFunc = BlendingState::ZERO;
  blending_state_->srcAlphaFunc = BlendingState::DST_COLOR;
  blending_state_->dstAlphaFunc = BlendingState::ZERO;
}

// Starts again from the light's own diffuse colour, so repeated calls do not accumulate.
void BumpMap::SetDiffuseModulation(const ColorRGB& color, int32_t kind) {
  Texture* diffuse = modulated_state_ ? modulated_state_->GetTexture(1) : nullptr;
  if (!light_ || diffuse == nullptr) return;
  diffuse->blendColor = light_->diffuse * color;
  if (kind < 3) {
    // Adds the ambient stage's present colour, so SetAmbientModulation has to come first when both
    // change. Light diffuse 0.5 times colour 0.5 plus ambient 0.1 gives 0.35.
    if (const Texture* ambient = modulated_state_->GetTexture(2)) diffuse->blendColor += ambient->blendColor;
  }
}

void BumpMap::SetAmbientModulation(const ColorRGB& color) {
  Texture* ambient = modulated_state_ ? modulated_state_->GetTexture(2) : nullptr;
  if (light_ && ambient) ambient->blendColor = light_->ambient * color;
}

// The objects may live on through other references, so their hiding is undone while objects_ still
// holds them.
BumpMap::~BumpMap() { objects_hidden_.Show(objects_.Get()); }

void BumpMap::Draw(Renderer* renderer) {
  // Must be a named local: its scope has to span the renderer's call.
  const ShownDuringDraw shown(objects_hidden_, objects_.Get());
  renderer->DrawBumpMap(this);
}

void BumpMap::RefreshWorldBound() {
  // Node's own bound covers the children, not this member, so it is the fallback when the merge
  // reports false.
  if (!effect_node::MergeMemberBounds(worldBound, {objects_.Get()})) Node::RefreshWorldBound();
}

// FindAllByName passes the same members; one added here belongs there too, or the two searches
// disagree.
Object* BumpMap::FindByName(const char* name) {
  return effect_node::FindByName(
      *this, name,
      {bump_texture_.Get(), plain_state_.Get(), modulated_state_.Get(), light_.Get(), blending_state_.Get()});
}

void BumpMap::FindAllByName(const char* name, std::vector<Object*>& found) {
  effect_node::FindAllByName(
      *this, name, found,
      {bump_texture_.Get(), plain_state_.Get(), modulated_state_.Get(), light_.Get(), blending_state_.Get()});
}

// Takes the corner being lit as p[0]; the normal must be of unit length, and light is a direction
// toward the light or a position, by the flag.
ColorRGB BumpMap::CornerLightVector(const Vector3f p[3], const Vector2f uv[3], const Vector3f& normal,
                                   const Vector3f& light, bool directional) {
  const Vector3f e1 = p[1] - p[0];
  const Vector3f e2 = p[2] - p[0];
  if (e1.Length() < kDegenerate || e2.Length() < kDegenerate) return kStraightUp;
  const float du1 = uv[1].x - uv[0].x, dv1 = uv[1].y - uv[0].y;
  const float du2 = uv[2].x - uv[0].x, dv2 = uv[2].y - uv[0].y;
  Vector3f tangent;
  if (std::fabs(dv1) >= kDegenerate) {
    // With each edge as du·T + dv·B, this combination cancels B and leaves T times d. For uv
    // (0,0), (0,1), (1,0), d is 1 and the tangent is e2.
    const float d = du2 * dv1 - dv2 * du1;
    if (std::fabs(d) < kDegenerate) return kStraightUp;
    tangent = (e2 * dv1 - e1 * dv2) / d;
  } else {
    if (std::fabs(du1) < kDegenerate) return kStraightUp;
    // Here the first edge runs along u alone, so it gives the tangent without the second.
    tangent = e1 / du1;
  }
  // Removes the part along the normal, so that the three axes are perpendicular.
  tangent -= normal * tangent.Dot(normal);
  tangent.Normalize();
  Vector3f binormal = normal.Cross(tangent);
  binormal.Normalize();
  // With the normal on z and the tangent on x the cross product is y, so the binormal becomes -y.
  binormal = -binormal;
  Vector3f to_light = directional ? light : light - p[0];
  to_light.Normalize();
  // Colours hold 0 to 1, so -1 to 1 is halved and shifted: a dot of 0.6 is stored as 0.8, which
  // the combiner expands back to 0.6.
  return {(tangent.Dot(to_light) + 1.0f) * 0.5f, (binormal.Dot(to_light) + 1.0f) * 0.5f,
          (normal.Dot(to_light) + 1.0f) * 0.5f};
}

// Leaves the mesh untouched when the light's kind, an array or an index does not suit.
void BumpMap::ComputeLightVectors(TriMesh* mesh) const {
  if (mesh == nullptr || !light_) return;
  const int32_t kind = light_->GetLightKind();
  const bool directional = kind == Light::DIRECTIONAL;
  // A spot light is handled by its location alone; its cone plays no part.
  if (!directional && kind != Light::POINT && kind != Light::SPOT) return;
  const int32_t count = mesh->vertexQuantity;
  if (count <= 0 || CountOf(mesh->vertices) < count || CountOf(mesh->normals) < count ||
      CountOf(mesh->colors) < count || CountOf(mesh->textures[0]) < count) {
    return;
  }
  // Every corner first: a mesh with an index past its arrays keeps its colours.
  int32_t triangles = 0;
  // Also counts the triangles for the second loop, which can then index the arrays without tests.
  for (int32_t i0 = 0, i1 = 0, i2 = 0; mesh->GetTriangleIndices(triangles, i0, i1, i2); ++triangles) {
    for (int32_t i : {i0, i1, i2}) {
      if (i < 0 || i >= count) return;
    }
  }

  // The light in the mesh's model space: by the inverse of the matrix the
  // mesh is drawn with (skinned vertices are drawn in world space).
  const Matrix4f& drawn = mesh->verticesInWorldSpace ? Matrix4f::IDENTITY : mesh->worldMatrixWithOffset;
  const Matrix4f to_model = drawn.Inverse();
  Vector3f light;
  if (directional) {
    // Negated to point toward the light, as CornerLightVector expects.
    const Vector3f d = -static_cast<const DirectionalLight*>(light_.Get())->direction;
    // The zero fourth component keeps the matrix's translation out of a direction.
    const float world[4] = {d.x, d.y, d.z, 0.0f};
    float model[4];
    to_model.MultiplyVector4(world, model);
    light = Vector3f(model[0], model[1], model[2]);
  } else {
    light = to_model.TransformPoint(static_cast<const PointLight*>(light_.Get())->location);
  }

  const Vector3f* positions = mesh->vertices->GetArray();
  const Vector3f* normals = mesh->normals->GetArray();
  const Vector2f* uvs = mesh->textures[0]->GetArray();
  ColorRGB* colors = mesh->colors->GetArray();
  // Clears earlier results, which the loop below would otherwise keep as already set. A vertex in
  // no triangle stays black.
  for (int32_t i = 0; i < count; ++i) colors[i] = kUnset;
  for (int32_t t = 0; t < triangles; ++t) {
    int32_t corners[3] = {0, 0, 0};
    mesh->GetTriangleIndices(t, corners[0], corners[1], corners[2]);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t at = corners[k];
      // A vertex shared by several triangles keeps the first one's vector.
      if (!(colors[at] == kUnset)) continue;
      // Rotates the triangle to put this corner first while keeping its winding: corners 4, 7, 9
      // become 7, 9, 4 for the second.
      const int32_t order[3] = {at, corners[(k + 1) % 3], corners[(k + 2) % 3]};
      const Vector3f p[3] = {positions[order[0]], positions[order[1]], positions[order[2]]};
      const Vector2f uv[3] = {uvs[order[0]], uvs[order[1]], uvs[order[2]]};
      colors[at] = CornerLightVector(p, uv, normals[at], light, directional);
    }
  }
}

// --- stream, sizes, dump ---

constexpr auto BumpMap::Fields() {
  // One list serves the stream, both link steps and the dump. Its return type is deduced, so it
  // must be defined ahead of those uses.
  return StreamFields(Dumped("modulated =", &BumpMap::modulated), Link(&BumpMap::objects_),
                      Link(&BumpMap::bump_texture_), Link(&BumpMap::plain_state_), Link(&BumpMap::modulated_state_),
                      Link(&BumpMap::light_), Link(&BumpMap::blending_state_));
}

QB_STREAM_FIELDS_ONLY(BumpMap, Node, Fields())

void BumpMap::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Node::ResolveLinks(stream, record);
  Fields().ResolveLinks(stream, record, *this);
  // Has to follow the link resolution above, which fills objects_.
  objects_hidden_.TakeOver(objects_.Get(), stream);
}

bool BumpMap::CollectLinks(ObjectStream& stream) {
  // When Node returns false, none of this class's links are collected either.
  if (!Node::CollectLinks(stream)) return false;
  Fields().CollectLinks(stream, *this);
  return true;
}

int32_t BumpMap::MemoryBytes() const { return NodeKindMemoryBytes(*this); }

QB_STREAM_DUMP_WITH_LINKS(BumpMap, Node, Fields())
