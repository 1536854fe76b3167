// A node that projects a texture onto a subtree ("objects") from a camera
// (the projector): the renderer generates each vertex's texture
// coordinates from its eye position and maps them through the projector's
// frustum onto the texture, on a unit of its own. No stream holds one, and
// the projector's own view is not applied: the frustum alone places it.
#pragma once
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"

// Not among the stream classes: the record is never registered.
inline constexpr TypeRecord kTextureProjectorRecord{TypeRecordAt(TypeIndex::Node), "OvkTextureProjector", false,
                                                    false};

class TextureProjector : public Node {
  QB_OBJECT_TYPE_AS(TextureProjector, &kTextureProjectorRecord)

  // One child slot, growing by one; the members given, and an empty texture
  // state that carries the texture while the renderer applies it.
  TextureProjector(Spatial* objects, Camera* projector, Texture* texture);

  // The renderer's projection of the texture onto the objects.
  void Draw(Renderer* renderer) override;

  CountedRef<Spatial> GetObjects() const { return objects_; }
  CountedRef<Camera> GetProjector() const { return projector_; }
  CountedRef<Texture> GetTexture() const { return texture_; }
  CountedRef<TextureState> GetTextureState() const { return texture_state_; }

 protected:
  ~TextureProjector() override = default;

 private:
  CountedRef<Spatial> objects_;
  CountedRef<Camera> projector_;
  CountedRef<Texture> texture_;
  CountedRef<TextureState> texture_state_;
};
