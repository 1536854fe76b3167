/*
 * Keeps the per-vertex arrays, shaders and shader constants of a drawable object and takes them
 * through update, draw, streaming and dump. The arrays are counted containers that may be null or
 * empty, so the code asks HasData before using one. All of them share vertexQuantity, which a load
 * checks against each container's size. PassDownRenderStates resolves the states that Draw later
 * hands to the renderer. The streaming methods depend on one fixed order of twelve links, which
 * reading, resolving and writing must all follow.
 */
#include "scenegraph/scene/geometry.h"
#include "scenegraph/scene/draw_path.h"

#include <algorithm>
#include <array>
#include <vector>

#include "scenegraph/core/controller.h"
#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL_ABSTRACT(Geometry)

Geometry::Geometry() {
  // Every slot starts with an empty container rather than null; SetArrays and Reallocate can still
  // leave nulls later.
  vertices = new SmartVector3fDataContainer;
  normals = new SmartVector3fDataContainer;
  colors = new SmartColorRGBDataContainer;
  for (auto& set : textures) set = new SmartVector2fDataContainer;
  bumpTextures = new SmartVector2fDataContainer;
}

Geometry::Geometry(int32_t quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
                   SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0,
                   SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
                   SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump,
                   VertexShader* newVertexShader, PixelShader* newPixelShader, ShaderConstants* newVertexConstants,
                   ShaderConstants* newPixelConstants)
    : Geometry() {
  // Replaces the empty containers that the delegated constructor has just made. Nulls passed in
  // are stored as nulls.
  StoreArrays(quantity, newVertices, newNormals, newColors, texture0, texture1, texture2, texture3, bump);
  vertexShader = newVertexShader;
  pixelShader = newPixelShader;
  vertexShaderConstants = newVertexConstants;
  pixelShaderConstants = newPixelConstants;
  // Bump coordinates given without colours get a colour array of the same quantity. Only this
  // constructor does so; SetArrays stores what it is given.
  if (HasData(bumpTextures.Get()) && !HasData(colors.Get())) {
    colors = new SmartColorRGBDataContainer(quantity);
  }
  // Named with its class because an override in a derived class cannot run while the base is being
  // constructed.
  Geometry::UpdateModelBound();
}

// The members release the states, shaders and containers.
Geometry::~Geometry() = default;

std::array<Object*, 4> Geometry::ShaderLinks() const {
  return {vertexShader.Get(), vertexShaderConstants.Get(), pixelShader.Get(), pixelShaderConstants.Get()};
}

void Geometry::SetArrays(int32_t quantity, SmartVector3fDataContainer* newVertices,
                         SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                         SmartVector2fDataContainer* texture0, SmartVector2fDataContainer* texture1,
                         SmartVector2fDataContainer* texture2, SmartVector2fDataContainer* texture3,
                         SmartVector2fDataContainer* bump) {
  const bool new_vertices =
      StoreArrays(quantity, newVertices, newNormals, newColors, texture0, texture1, texture2, texture3, bump);
  // The bound follows a change of container, not of contents: after editing the same vertex
  // container in place, the caller has to call UpdateModelBound. A new container that is null or
  // empty leaves the old bound standing.
  if (new_vertices && HasData(vertices.Get())) UpdateModelBound();
}

bool Geometry::StoreArrays(int32_t quantity, SmartVector3fDataContainer* newVertices,
                           SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                           SmartVector2fDataContainer* texture0, SmartVector2fDataContainer* texture1,
                           SmartVector2fDataContainer* texture2, SmartVector2fDataContainer* texture3,
                           SmartVector2fDataContainer* bump) {
  vertexQuantity = quantity;
  // Compared before the assignment below, after which the two pointers would always be equal.
  const bool new_vertices = newVertices != vertices.Get();
  vertices = newVertices;
  normals = newNormals;
  colors = newColors;
  textures[0] = texture0;
  textures[1] = texture1;
  textures[2] = texture2;
  textures[3] = texture3;
  bumpTextures = bump;
  return new_vertices;
}

// Drops the old arrays without copying their contents. A quantity of zero or less leaves every
// array null, though vertexQuantity still takes the value. The model bound is not touched, so it
// describes the old vertices until UpdateModelBound runs.
void Geometry::Reallocate(int32_t quantity) {
  vertexQuantity = quantity;
  vertices = nullptr;
  normals = nullptr;
  colors = nullptr;
  for (auto& set : textures) set = nullptr;
  bumpTextures = nullptr;
  if (quantity <= 0) return;
  vertices = new SmartVector3fDataContainer(quantity);
  normals = new SmartVector3fDataContainer(quantity);
  colors = new SmartColorRGBDataContainer(quantity);
  for (auto& set : textures) set = new SmartVector2fDataContainer(quantity);
  bumpTextures = new SmartVector2fDataContainer(quantity);
}

void Geometry::RefreshWorldTransform(float time) {
  Spatial::RefreshWorldTransform(time);
  // The constants are not part of the Spatial's own controller chain, so their controllers are run
  // here, after the base refresh and with the same time.
  if (vertexShaderConstants) vertexShaderConstants->RunControllers(time);
  if (pixelShaderConstants) pixelShaderConstants->RunControllers(time);
}

void Geometry::RefreshWorldBound() {
  // A sphere takes a single scale, so the largest axis is used: scales of 1, 3 and 2 give 3, where
  // a smaller factor could leave points outside.
  const float scale = std::max(std::max(localScale.x, localScale.y), localScale.z);
  worldBound = modelBound.Transform(localRotate.ToMatrix3(), localTranslate, scale);
}

void Geometry::PassDownRenderStates(RenderStateStack& stack) { RenderState::ResolveStacks(stack, states); }

QB_DRAW_PATH void Geometry::Draw(Renderer* renderer) {
  // With an empty first slot neither the shaders nor the states reach the renderer.
  if (!states[0]) return;
  renderer->SetGeometryShaders(this);
  renderer->SetStateArray(states);
}

void Geometry::UpdateModelBound() {
  const int32_t count = UsableVertexCount();
  // Without usable vertices the bound becomes a default sphere and the vertex container, which may
  // be null, is not read.
  modelBound = count > 0 ? BoundingSphere::FromPoints(vertices->GetArray(), count) : BoundingSphere();
}

void Geometry::UpdateModelNormals() {}

// Picks the buffer type of each container with data. One morphing or skinning controller anywhere
// in the chain is enough to make positions and normals dynamic; colours and texture coordinates
// stay static.
void Geometry::ChooseVboTypes() {
  bool moving = false;
  for (Controller* controller = FirstController(); controller; controller = controller->GetNext()) {
    if (controller->HasBaseType(TypeRecordAt(TypeIndex::MorphVindController)) ||
        controller->HasBaseType(TypeRecordAt(TypeIndex::SkinController))) {
      moving = true;
    }
  }
  // Runs before the dynamic types are set below; in the other order it would turn them back to
  // static.
  ForEachContainer([](SmartDataContainer* container) {
    if (HasData(container)) container->SetVboType(SmartDataContainer::VBO_STATIC);
  });
  if (!moving) return;
  // Morphing and skinning rewrite positions and normals every frame.
  if (HasData(vertices.Get())) vertices->SetVboType(SmartDataContainer::VBO_DYNAMIC);
  if (HasData(normals.Get())) normals->SetVboType(SmartDataContainer::VBO_DYNAMIC);
}

// --- stream ---

constexpr auto kGeometryFields = StreamFields(&Geometry::vertexQuantity, &Geometry::modelBound);

// Queues the links only; the pointers are set in ResolveLinks. The count is fixed: vertices,
// normals, colours, four texture sets and bump coordinates make eight, and the shader links four
// more.
void Geometry::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Spatial::StreamIn(stream, record);
  kGeometryFields.Read(stream, *this);
  // Eight containers, then the vertex shader and its constants, the pixel
  // shader and its constants.
  for (int i = 0; i < 12; ++i) stream.QueueLink(record);
}

// Takes the links in the order in which they were written, so a new link has to be added at the
// same place here, in WriteGeometryPart and in the count in StreamIn.
void Geometry::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Spatial::ResolveLinks(stream, record);
  stream.ResolveLink(record, vertices);
  stream.ResolveLink(record, normals);
  stream.ResolveLink(record, colors);
  for (auto& set : textures) stream.ResolveLink(record, set);
  stream.ResolveLink(record, bumpTextures);
  stream.ResolveLink(record, vertexShader);
  stream.ResolveLink(record, vertexShaderConstants);
  stream.ResolveLink(record, pixelShader);
  stream.ResolveLink(record, pixelShaderConstants);
  // Every reader walks vertex-quantity elements of each per-vertex array.
  bool fits = vertexQuantity >= 0;
  // A container of 120 bytes with 12-byte elements holds 10, so a quantity of 11 fails the load.
  // Dividing the size avoids the overflow that quantity times element size could cause. Null and
  // empty containers pass with any quantity that is not negative.
  ForEachContainer([&](SmartDataContainer* container) {
    if (HasData(container) && vertexQuantity > container->GetByteSize() / container->GetElementSize()) fits = false;
  });
  if (!fits) stream.Fail();
}

// Pass the same with_normals here and to WriteGeometryPart; otherwise a link could be written to
// normals that were never collected. A false from the base ends the collection at once and is
// handed on.
bool Geometry::CollectGeometryLinks(ObjectStream& stream, bool with_normals) {
  if (!Spatial::CollectLinks(stream)) return false;
  ForEachContainer([&](SmartDataContainer* container) {
    if (HasData(container) && (with_normals || container != normals.Get())) container->CollectLinks(stream);
  });
  for (Object* shader : ShaderLinks()) {
    if (shader) shader->CollectLinks(stream);
  }
  return true;
}

bool Geometry::CollectLinks(ObjectStream& stream) { return CollectGeometryLinks(stream, true); }

// Left-out containers and missing shaders are written as null links instead of being skipped,
// because StreamIn expects twelve every time.
void Geometry::WriteGeometryPart(ObjectStream& stream, bool with_normals) const {
  Spatial::StreamOut(stream);
  kGeometryFields.Write(stream, *this);
  // An empty container is not written; its field reads back as null.
  ForEachContainer([&](SmartDataContainer* container) {
    const bool written = HasData(container) && (with_normals || container != normals.Get());
    stream.WriteLink(written ? container : nullptr);
  });
  for (Object* shader : ShaderLinks()) stream.WriteLink(shader);
}

void Geometry::StreamOut(ObjectStream& stream) const { WriteGeometryPart(stream, true); }

// The fields, then twelve links.
int32_t Geometry::StreamBytes() const { return Spatial::StreamBytes() + kGeometryFields.kBytes + 48; }

int32_t Geometry::MemoryBytes() const {
  // Exchanges the fixed size of Spatial for that of Geometry and keeps whatever else the base
  // counted. The containers and shaders are not added here.
  return Spatial::MemoryBytes() - static_cast<int32_t>(sizeof(Spatial)) + static_cast<int32_t>(sizeof(Geometry));
}

DumpTree* Geometry::BuildDumpTree(bool expand) {
  return DumpPart<Geometry, Spatial>(
      this, expand,
      [this] {
        return DumpLines{FormatBoundingSphere("model bound =", modelBound),
                         FormatInt("vertex quantity =", vertexQuantity)};
      },
      [this](DumpTree* node) {
        // Numbering starts at 1, leaving slot 0 alone, and advances only when a child is put, so
        // absent containers and shaders leave no gaps.
        int32_t index = 1;
        ForEachContainer([&](SmartDataContainer* container) {
          if (HasData(container)) node->PutChild(index++, container->BuildDumpTree(false));
        });
        for (Object* shader : ShaderLinks()) {
          if (shader) node->PutChild(index++, shader->BuildDumpTree(false));
        }
      });
}

// Has to run before the vertex buffer pass for the types to be chosen there. The cast is unchecked
// and relies on the hook being called only for objects of type Geometry or derived from it.
void EnrollGeometryBufferHooks() {
  ObjectStream::EnrollVertexBufferHook(VertexBufferPass::ChooseTypes, Geometry::TYPE,
                                       [](Object& object) { static_cast<Geometry&>(object).ChooseVboTypes(); });
}
