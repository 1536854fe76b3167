// The abstract base of every drawable leaf: per-vertex data in shared
// containers, the model bound of the positions, the fourteen render states
// resolved for the leaf, and optional vertex and pixel shaders with their
// constants. A null container and an empty one both mean "no data".
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>

#include "scenegraph/math/bounding_sphere.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/render_state.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/spatial.h"

class Geometry : public Spatial {
  QB_OBJECT_LINKED(Geometry)

  // The number of texture-coordinate sets besides the bump set.
  static constexpr int32_t kTextureSets = 4;

  void RefreshWorldTransform(float time) override;
  // The model bound under the local transform (the parent's frame), scaled
  // by the largest local scale component.
  void RefreshWorldBound() override;
  void PassDownRenderStates(RenderStateStack& stack) override;
  // Once its states are resolved: its shaders, then its states. Nothing
  // before, so a leaf that was never reached by propagation changes no
  // renderer state. The kinds then call their own draw operation.
  void Draw(Renderer* renderer) override;

  // The sphere around the first vertex-quantity positions.
  virtual void UpdateModelBound();
  // Nothing here; meshes rebuild their normals from their triangles.
  virtual void UpdateModelNormals();
  // STATIC for every container with data; positions and normals DYNAMIC
  // when a morph or skin controller drives the leaf.
  virtual void ChooseVboTypes();

  // Stores the quantity and the containers; the bound follows a new vertex
  // container that holds data. Shaders stay.
  void SetArrays(int32_t quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
                 SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0,
                 SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
                 SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump);
  // Drops every container; a positive quantity then gets eight new ones of
  // that many zeroed elements.
  void Reallocate(int32_t quantity);

  void SetVertexShader(VertexShader* shader) { vertexShader = shader; }
  void SetPixelShader(PixelShader* shader) { pixelShader = shader; }
  void SetVertexShaderConstants(ShaderConstants* constants) { vertexShaderConstants = constants; }
  void SetPixelShaderConstants(ShaderConstants* constants) { pixelShaderConstants = constants; }
  CountedRef<VertexShader> GetVertexShader() const { return vertexShader; }
  CountedRef<PixelShader> GetPixelShader() const { return pixelShader; }
  CountedRef<ShaderConstants> GetVertexShaderConstants() const { return vertexShaderConstants; }
  CountedRef<ShaderConstants> GetPixelShaderConstants() const { return pixelShaderConstants; }

  // First element, or null without data.
  Vector3f* GetNormalArray() const { return SmartVector3fDataContainer::GetArray(normals); }
  ColorRGB* GetColorArray() const { return SmartColorRGBDataContainer::GetArray(colors); }

  // The number of positions the leaf can read: the vertex quantity, but no
  // more than the vertex container holds.
  int32_t UsableVertexCount() const {
    const int32_t count = vertices ? vertices->GetCount() : 0;
    return std::clamp(vertexQuantity, 0, count);
  }

  // What every frame's update reads and writes comes first, next to the
  // Spatial part; the containers and shaders only the draw reads.
  int32_t vertexQuantity = 0;
  BoundingSphere modelBound;
  CountedRef<ShaderConstants> vertexShaderConstants;
  CountedRef<ShaderConstants> pixelShaderConstants;
  // Entry 0 set means the states have been resolved. A merged light or
  // texture state may be shared by geometry under the same states.
  ResolvedStates states;
  CountedRef<SmartVector3fDataContainer> vertices;
  CountedRef<SmartVector3fDataContainer> normals;
  CountedRef<SmartColorRGBDataContainer> colors;
  CountedRef<SmartVector2fDataContainer> textures[kTextureSets];
  // Used on unit 0 in place of set 0 while a bump-map pass draws.
  CountedRef<SmartVector2fDataContainer> bumpTextures;
  CountedRef<VertexShader> vertexShader;
  CountedRef<PixelShader> pixelShader;

 protected:
  // Eight empty containers.
  Geometry();
  // No containers: the record's links bring them.
  explicit Geometry(FromStream) {}
  // Shares the given containers (null allowed) and shaders. Bump
  // coordinates without colours get a zeroed colour container, which the
  // bump-map pass fills with its light vectors.
  Geometry(int32_t quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
           SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0,
           SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
           SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump, VertexShader* newVertexShader,
           PixelShader* newPixelShader, ShaderConstants* newVertexConstants, ShaderConstants* newPixelConstants);
  ~Geometry() override;

  // The vertex shader, its constants, the pixel shader and its constants,
  // in stream order (null where absent).
  std::array<Object*, 4> ShaderLinks() const;

  // Stores the quantity and the containers; true when the vertex container
  // is another than before.
  bool StoreArrays(int32_t quantity, SmartVector3fDataContainer* newVertices, SmartVector3fDataContainer* newNormals,
                   SmartColorRGBDataContainer* newColors, SmartVector2fDataContainer* texture0,
                   SmartVector2fDataContainer* texture1, SmartVector2fDataContainer* texture2,
                   SmartVector2fDataContainer* texture3, SmartVector2fDataContainer* bump);

  // The stream parts with or without the normals: a mesh that rebuilds its
  // normals after loading neither collects nor writes them.
  bool CollectGeometryLinks(ObjectStream& stream, bool with_normals);
  void WriteGeometryPart(ObjectStream& stream, bool with_normals) const;

  // The eight per-vertex containers in stream order, for walks over them.
  template <class Visit>
  void ForEachContainer(Visit&& visit) const {
    visit(static_cast<SmartDataContainer*>(vertices.Get()));
    visit(static_cast<SmartDataContainer*>(normals.Get()));
    visit(static_cast<SmartDataContainer*>(colors.Get()));
    for (const auto& set : textures) visit(static_cast<SmartDataContainer*>(set.Get()));
    visit(static_cast<SmartDataContainer*>(bumpTextures.Get()));
  }
};

// A container holds data: not null and not empty.
inline bool HasData(const SmartDataContainer* container) {
  return container != nullptr && container->GetByteSize() > 0;
}
// The same for a container of known kind, without the virtual call: the
// draw asks it of every mesh's arrays.
template <class Derived, class T>
bool HasData(const SmartArrayContainer<Derived, T>* container) {
  return container != nullptr && container->GetCount() > 0;
}

// What the stream's vertex-buffer pass does for geometry.
void EnrollGeometryBufferHooks();
