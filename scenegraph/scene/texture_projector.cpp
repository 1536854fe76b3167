/*
 * Keeps the parts of a texture projection together and leaves the drawing to the renderer, which
 * receives the node itself.
 */
#include "scenegraph/scene/texture_projector.h"

#include "scenegraph/scene/renderer.h"

bool TextureProjector::EnrollFactory() { return false; }

// The texture state starts empty; the texture is not put into it here.
TextureProjector::TextureProjector(Spatial* objects, Camera* projector, Texture* texture)
    : Node(1, 1), objects_(objects), projector_(projector), texture_(texture), texture_state_(new TextureState) {}

void TextureProjector::Draw(Renderer* renderer) { renderer->DrawTextureProjection(this); }
