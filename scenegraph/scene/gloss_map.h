// A gloss map: draws a subtree ("objects") twice through the renderer, first
// with specular light only, then with ambient and diffuse light and the gloss
// texture on its own unit, blended over the first pass. The subtree stays in
// the ordinary graph, hidden from the ordinary walk.
#pragma once
#include <cstdint>

#include "scenegraph/scene/effect_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/texture_state.h"

class GlossMap : public Node {
  QB_OBJECT_LINKED(GlossMap)

  // One child slot, growing by one; no members.
  GlossMap();
  // Takes the objects and hides them; the gloss texture on the unit in a new
  // texture state (left empty for a unit outside 0 to 3), and a new blending
  // state that adds the second pass over the first, scaled by its alpha.
  GlossMap(Spatial* objects, Texture* texture, int32_t unit);

  // The objects shown for the renderer's gloss passes, hidden again after.
  void Draw(Renderer* renderer) override;
  // The objects' bound; without objects, the Node bound.
  void RefreshWorldBound() override;
  // The Node's search, then the texture state's and the blending state's.
  Object* FindByName(const char* name) override;
  void FindAllByName(const char* name, std::vector<Object*>& found) override;

  CountedRef<Spatial> GetObjects() const { return objects_; }
  CountedRef<TextureState> GetTextureState() const { return texture_state_; }
  CountedRef<BlendingState> GetAlphaState() const { return blending_state_; }
  bool SavedForceCull() const { return objects_hidden_.Saved(); }
  // The objects hidden from now on (the previous ones get their flag back).
  void SetObjects(Spatial* objects) { objects_hidden_.Replace(objects_, objects); }
  void SetTextureState(TextureState* state) { texture_state_ = state; }
  void SetAlphaState(BlendingState* state) { blending_state_ = state; }

  // The unit asked for the gloss texture in the second pass; any value is
  // stored, and the renderer uses it only through its unit reservation.
  int32_t textureUnit = 0;

 protected:
  // Gives the objects their flag back.
  ~GlossMap() override;

 private:
  // The stored fields and links, in stored order.
  static constexpr auto Fields();

  CountedRef<Spatial> objects_;
  CountedRef<TextureState> texture_state_;
  CountedRef<BlendingState> blending_state_;
  HiddenMember objects_hidden_;
};
