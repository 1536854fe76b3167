// A dot3 bump map: draws a subtree ("objects") lit by one light through the
// renderer's bump passes. In the first pass every mesh of the subtree takes
// per-vertex light vectors in tangent space as its colours
// (ComputeLightVectors), combined with the normal map on unit 0; the second
// pass draws the subtree with its own textures, multiplied over the first.
// The subtree stays in the ordinary graph, hidden from the ordinary walk.
#pragma once
#include <cstdint>

#include "scenegraph/math/vector2f.h"
#include "scenegraph/scene/effect_node.h"
#include "scenegraph/scene/light.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"

class BumpMap : public Node {
  QB_OBJECT_LINKED(BumpMap)

  // One child slot, growing by one; no members, not modulated.
  BumpMap();
  // Takes the three members and hides the objects; sets the bump texture up
  // to combine its texels with the vertex colours by dot3, and builds the
  // plain state (the bump texture on unit 0), the modulated one (then unit 1
  // times the light's diffuse colour, unit 2 plus its ambient colour) and a
  // multiplying blend for the second pass.
  BumpMap(Spatial* objects, Texture* bump_texture, Light* light, bool modulated);

  // The objects shown for the renderer's bump passes, hidden again after.
  void Draw(Renderer* renderer) override;
  // The objects' bound; without objects, the Node bound.
  void RefreshWorldBound() override;
  // The Node's search, then the bump texture, both texture states, the
  // light and the blending state.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  // Overwrites the mesh's colours with the light's direction in each
  // vertex's tangent frame, (x + 1) / 2 per component. The light is taken
  // into the mesh's model space by the inverse of the matrix the mesh is
  // drawn with. Nothing changes without a directional, point or spot light,
  // unless the colours, normals and texture-coordinate set 0 all hold the
  // vertex quantity and every index lies below it.
  void ComputeLightVectors(TriMesh* mesh) const;
  // The colour of one triangle corner: p and uv the corner's position and
  // texture coordinates, then the next corner's and the previous one's. The
  // tangent T follows increasing u, B = -(N x T) with N the corner's normal;
  // the light is a direction towards it, or a point when not directional.
  // A triangle degenerate in space or in texture space gives (0, 0, 1).
  static ColorRGB CornerLightVector(const Vector3f p[3], const Vector2f uv[3], const Vector3f& normal,
                                    const Vector3f& light, bool directional);

  CountedRef<Spatial> GetObjects() const { return objects_; }
  // The modulated state when modulated is set, else the plain one.
  CountedRef<TextureState> GetTextureState() const { return modulated ? modulated_state_ : plain_state_; }
  CountedRef<BlendingState> GetAlphaState() const { return blending_state_; }
  CountedRef<Light> GetLight() const { return light_; }
  CountedRef<Texture> GetBumpTexture() const { return bump_texture_; }
  bool SavedForceCull() const { return objects_hidden_.Saved(); }

  // The objects hidden from now on (the previous ones get their flag back).
  void SetObjects(Spatial* objects) { objects_hidden_.Replace(objects_, objects); }
  void SetLight(Light* light) { light_ = light; }
  void SetAlphaState(BlendingState* state) { blending_state_ = state; }

  // The modulated state's constant colours, scaled by the colour: unit 1's
  // becomes the light's diffuse colour times it (plus unit 2's colour for a
  // kind below 3), unit 2's the light's ambient colour times it. Nothing
  // without a light or for a unit the state leaves empty.
  void SetDiffuseModulation(const ColorRGB& color, int32_t kind);
  void SetAmbientModulation(const ColorRGB& color);

  // Use the modulated texture state in the bump pass.
  bool modulated = false;

 protected:
  // Gives the objects their flag back.
  ~BumpMap() override;

 private:
  // The stored fields and links, in stored order.
  static constexpr auto Fields();

  CountedRef<Spatial> objects_;
  CountedRef<Texture> bump_texture_;
  CountedRef<TextureState> plain_state_;
  CountedRef<TextureState> modulated_state_;
  CountedRef<Light> light_;
  CountedRef<BlendingState> blending_state_;
  HiddenMember objects_hidden_;
};
