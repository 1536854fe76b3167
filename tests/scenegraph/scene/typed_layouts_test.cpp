// Records typed byte by byte from the stored layouts, not made by our
// writer: each loads into the expected members and saves back to the very
// same bytes.
#include <gtest/gtest.h>

#include "scenegraph/render/opengl_camera.h"
#include "scenegraph/scene/billboard_node.h"
#include "scenegraph/scene/bump_map.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/cgfx_state.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/directional_light.h"
#include "scenegraph/scene/dlod_node.h"
#include "scenegraph/scene/gloss_map.h"
#include "scenegraph/scene/image.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/light_state.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/planar_reflection.h"
#include "scenegraph/scene/planar_shadow.h"
#include "scenegraph/scene/point_light.h"
#include "scenegraph/scene/polyline.h"
#include "scenegraph/scene/screen_polygon.h"
#include "scenegraph/scene/shader.h"
#include "scenegraph/scene/shader_const.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/spot_light.h"
#include "scenegraph/scene/switch_node.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tests/scenegraph/scene/scene_classes.h"
#include "tests/scenegraph/scene/typed_parts.h"
#include "tests/scenegraph/scene/typed_records.h"

namespace {

// Types binary scene records by hand, loads them through an ObjectStream, checks the members of
// the resulting objects, then hands the same stream to ExpectSavesBackTo to compare the saved
// bytes. The helpers append to one TypedRecords, so the order of calls is the order of bytes:
// header, base-class parts, then the class's own fields. The second argument of Record is the
// number that Link values refer to, and 0 links to nothing. Linked records follow their owner
// depth first, in the order its links appear, and that order is part of the bytes compared.
TEST(TypedLayouts, NodeWithAStateAndChildSlots) {
  TypedRecords r;
  r.TopLevel().Record("OvkNode", 1, "root", 41);
  // The state list {2} is a forward link: the wireframe record numbered 2 is typed only after the
  // root's own parts are complete.
  SpatialPart(r, {2});
  // Grow-by 3 is separate from the number of slots. Two slots follow, the first linked to record 3
  // and the second empty.
  NodePart(r, 3, {3, 0});
  r.Record("OvkWireframeState", 2, nullptr, 42).Bool(true);
  r.Record("OvkNode", 3, "leaf", 43);
  SpatialPart(r);
  NodePart(r, 1, {});

  ObjectStream stream;
  Node* root = LoadTypedRecords<Node>(stream, r.Bytes());
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetName(), "root");
  EXPECT_EQ(root->GetId(), 41);
  ExpectSpatialPart(*root);
  EXPECT_EQ(root->growBy, 3);
  // Quantity counts slots and used counts filled ones, so {3, 0} gives 2 and 1. The empty slot has
  // to survive loading, or the saved record would be one link shorter.
  ASSERT_EQ(root->GetQuantity(), 2);
  EXPECT_EQ(root->GetUsed(), 1);
  ASSERT_NE(root->ChildAt(0).Get(), nullptr);
  EXPECT_STREQ(root->ChildAt(0)->GetName(), "leaf");
  EXPECT_EQ(root->ChildAt(1).Get(), nullptr);
  auto wire = ObjectCast<WireframeState>(root->StateOfKind(RenderState::WIREFRAME).Get());
  ASSERT_NE(wire, nullptr);
  EXPECT_TRUE(wire->enabled);
  ExpectSavesBackTo(stream, r.Bytes());
}

// One record of every render-state kind with its own part after the
// Object part, each field non-default.
struct StateCase {
  const char* type;
  // Only the bytes that come after the Object part; the test types the header itself and joins the
  // two.
  TypedRecords part;
  // Runs on the loaded object through its base pointer and casts to the concrete class to reach
  // the fields.
  std::function<void(RenderState*)> check;
};

std::vector<StateCase> StateCases() {
  std::vector<StateCase> cases;
  // The part callback runs at once and leaves its bytes in the case, while the check callback is
  // stored for after the load. Appending to the list by reference keeps the table order equal to
  // the order of the calls below.
  auto add = [&](const char* type, const std::function<void(TypedRecords&)>& part,
                 std::function<void(RenderState*)> check) {
    StateCase c{type, {}, std::move(check)};
    part(c.part);
    cases.push_back(std::move(c));
  };
  // Float fields can be compared with plain equality here because the stored bits are those of the
  // same float literal, with no arithmetic in between.
  add("OvkAlphaState", [](TypedRecords& r) { r.Bool(true).I32(CompareFunction::GEQUAL).F32(0.25f); },
      [](RenderState* s) {
        auto* a = ObjectCast<AlphaState>(s);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->enabled);
        EXPECT_EQ(a->testFunc, CompareFunction::GEQUAL);
        EXPECT_EQ(a->testRef, 0.25f);
      });
  add("OvkDitherState", [](TypedRecords& r) { r.Bool(true); },
      [](RenderState* s) { EXPECT_TRUE(ObjectCast<DitherState>(s)->enabled); });
  add("OvkCullState", [](TypedRecords& r) { r.Bool(false).I32(CullState::CW).I32(CullState::FRONT); },
      [](RenderState* s) {
        auto* c = ObjectCast<CullState>(s);
        ASSERT_NE(c, nullptr);
        EXPECT_FALSE(c->enabled);
        EXPECT_EQ(c->frontFace, CullState::CW);
        EXPECT_EQ(c->cullFace, CullState::FRONT);
      });
  add("OvkFogState",
      [](TypedRecords& r) {
        // Start, end and density come first, then the three colour components, then the two
        // function codes. The three leading floats differ, so reading them in another order would
        // fail the checks.
        r.Bool(true).F32s({2, 50, 0.125f}).F32s({0.25f, 0.5f, 0.75f}).I32(FogState::EXPSQR).I32(FogState::PIXEL);
      },
      [](RenderState* s) {
        auto* f = ObjectCast<FogState>(s);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->enabled);
        EXPECT_EQ(f->start, 2.0f);
        EXPECT_EQ(f->end, 50.0f);
        EXPECT_EQ(f->density, 0.125f);
        EXPECT_EQ(f->color, ColorRGB(0.25f, 0.5f, 0.75f));
        EXPECT_EQ(f->densityFunc, FogState::EXPSQR);
        EXPECT_EQ(f->applyFunc, FogState::PIXEL);
      });
  add("OvkShadeState", [](TypedRecords& r) { r.I32(ShadeState::FLAT); },
      [](RenderState* s) { EXPECT_EQ(ObjectCast<ShadeState>(s)->mode, ShadeState::FLAT); });
  add("OvkWireframeState", [](TypedRecords& r) { r.Bool(true); },
      [](RenderState* s) { EXPECT_TRUE(ObjectCast<WireframeState>(s)->enabled); });
  add("OvkVertexColorState",
      [](TypedRecords& r) { r.Bool(true).I32(VertexColorState::SPECULAR).I32(VertexColorState::BACK); },
      [](RenderState* s) {
        auto* v = ObjectCast<VertexColorState>(s);
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->enabled);
        EXPECT_EQ(v->mode, VertexColorState::SPECULAR);
        EXPECT_EQ(v->face, VertexColorState::BACK);
      });
  // Fourteen floats: four colours of three components each make twelve, then shininess 12 and
  // alpha 0.75.
  add("OvkMaterialState",
      [](TypedRecords& r) { r.F32s({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1, 0, 0.5f, 12, 0.75f}); },
      [](RenderState* s) {
        auto* m = ObjectCast<MaterialState>(s);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->emissive, ColorRGB(0.1f, 0.2f, 0.3f));
        EXPECT_EQ(m->ambient, ColorRGB(0.4f, 0.5f, 0.6f));
        EXPECT_EQ(m->diffuse, ColorRGB(0.7f, 0.8f, 0.9f));
        EXPECT_EQ(m->specular, ColorRGB(1, 0, 0.5f));
        EXPECT_EQ(m->shininess, 12.0f);
        EXPECT_EQ(m->alpha, 0.75f);
      });
  // The middle flag differs from both neighbours, so reading the three flags shifted by one place
  // would show. Scale and bias differ in sign as well as size.
  add("OvkPolygonOffsetState", [](TypedRecords& r) { r.Bool(true).Bool(false).Bool(true).F32(1.5f).F32(-3.0f); },
      [](RenderState* s) {
        auto* p = ObjectCast<PolygonOffsetState>(s);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->fillEnabled);
        EXPECT_FALSE(p->lineEnabled);
        EXPECT_TRUE(p->pointEnabled);
        EXPECT_EQ(p->scale, 1.5f);
        EXPECT_EQ(p->bias, -3.0f);
      });
  add("OvkZBufferState", [](TypedRecords& r) { r.Bool(true).Bool(true).I32(CompareFunction::LEQUAL); },
      [](RenderState* s) {
        auto* z = ObjectCast<ZBufferState>(s);
        ASSERT_NE(z, nullptr);
        EXPECT_TRUE(z->enabled);
        EXPECT_TRUE(z->write);
        EXPECT_EQ(z->compare, CompareFunction::LEQUAL);
      });
  // The equation is followed by the colour source and destination factors, then the alpha source
  // and destination factors. The four factors 6, 7, 2 and 3 are all different, so a swapped pair
  // cannot pass.
  add("OvkBlendingState",
      [](TypedRecords& r) { r.Bool(true).I32s({BlendingState::MAX, 6, 7, 2, 3}).F32s({0.5f, 0.25f, 1}).F32(0.5f); },
      [](RenderState* s) {
        auto* b = ObjectCast<BlendingState>(s);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->enabled);
        EXPECT_EQ(b->equation, BlendingState::MAX);
        EXPECT_EQ(b->srcFunc, 6);
        EXPECT_EQ(b->dstFunc, 7);
        EXPECT_EQ(b->srcAlphaFunc, 2);
        EXPECT_EQ(b->dstAlphaFunc, 3);
        EXPECT_EQ(b->constantColor, ColorRGB(0.5f, 0.25f, 1));
        EXPECT_EQ(b->constantAlpha, 0.5f);
      });
  // Four texture units and eight light slots, all empty here; the kinds
  // that hold objects are typed with their objects below.
  add("OvkTextureState", [](TypedRecords& r) { r.I32s({0, 0, 0, 0}); },
      [](RenderState* s) { EXPECT_EQ(ObjectCast<TextureState>(s)->GetTextureCount(), 0); });
  add("OvkLightState", [](TypedRecords& r) { r.I32s({0, 0, 0, 0, 0, 0, 0, 0}); },
      [](RenderState* s) { EXPECT_EQ(ObjectCast<LightState>(s)->GetLightCount(), 0); });
  // The Object part alone: the effect is named by the object's name.
  add("OvkCgFXState", [](TypedRecords&) {}, [](RenderState* s) { EXPECT_NE(ObjectCast<CgFXState>(s), nullptr); });
  return cases;
}

TEST(TypedLayouts, EveryRenderStateKind) {
  // The returned vector is a temporary, but the range-for keeps it alive for the whole loop, so
  // the reference to the case stays valid in the body.
  for (const StateCase& c : StateCases()) {
    SCOPED_TRACE(c.type);
    TypedRecords r;
    r.TopLevel().Record(c.type, 1, "state", 7);
    // The header is typed alone and the case's part is appended to a copy of its bytes. The joined
    // vector serves as both the input and the expected output, so it must not change between load
    // and save.
    std::vector<uint8_t> bytes = r.Bytes();
    bytes.insert(bytes.end(), c.part.Bytes().begin(), c.part.Bytes().end());
    ObjectStream stream;
    RenderState* state = LoadTypedRecords<RenderState>(stream, bytes);
    ASSERT_NE(state, nullptr);
    // A failed ASSERT inside the check returns only from that callback, so the byte comparison
    // below still runs for this state.
    c.check(state);
    ExpectSavesBackTo(stream, bytes);
  }
}

// The texture's own fields, the image link left empty.
void TexturePart(TypedRecords& r, uint32_t image = 0) {
  // The order is correction, apply mode and blend colour; the fields have no tags, so moving one
  // value would shift the meaning of what follows.
  r.I32(Texture::AFFINE).I32(Texture::COMBINE).F32s({0.25f, 0.5f, 0.75f});
  // Wrap mode, filter and mipmap mode are three integers in a row, followed by the float priority.
  r.I32(Texture::WRAP_S_CLAMP_T).I32(Texture::LINEAR).I32(Texture::LINEAR_NEAREST).F32(0.5f);
  r.I32(Texture::ENVMAP_SPHERE).F32s({1, 0.5f, 0});
  r.I32s({5, 6});        // combine functions RGB, alpha
  r.I32s({1, 2, 3});     // sources RGB
  // The alpha sources run opposite to the RGB sources, so the two arrays differ at both ends and
  // agree only in the middle.
  r.I32s({3, 2, 1});     // sources alpha
  r.I32s({0, 1, 2});     // operands RGB
  r.I32s({2, 3, 0});     // operands alpha
  r.I32s({1, 2});        // scales RGB, alpha
  // The image link closes the part. A caller that passes a number must also type an image record
  // with that number.
  r.Link(image);
}

TEST(TypedLayouts, TextureUnderATextureState) {
  TypedRecords r;
  // The four links are the texture units in order, so record 2 belongs to unit 1 and the other
  // units are empty.
  r.TopLevel().Record("OvkTextureState", 1, nullptr, 5).I32s({0, 2, 0, 0});
  r.Record("OvkTexture", 2, "tex", 6);
  TexturePart(r);
  ObjectStream stream;
  TextureState* state = LoadTypedRecords<TextureState>(stream, r.Bytes());
  ASSERT_NE(state, nullptr);
  // Textures keep their unit: the link in the second slot must not be packed down into unit 0.
  EXPECT_EQ(state->GetTexture(0), nullptr);
  Texture* t = state->GetTexture(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->correction, Texture::AFFINE);
  EXPECT_EQ(t->apply, Texture::COMBINE);
  EXPECT_EQ(t->blendColor, ColorRGB(0.25f, 0.5f, 0.75f));
  EXPECT_EQ(t->uvMode, Texture::WRAP_S_CLAMP_T);
  EXPECT_EQ(t->filter, Texture::LINEAR);
  EXPECT_EQ(t->mipmap, Texture::LINEAR_NEAREST);
  EXPECT_EQ(t->priority, 0.5f);
  EXPECT_EQ(t->envmap, Texture::ENVMAP_SPHERE);
  EXPECT_EQ(t->borderColor, ColorRGB(1, 0.5f, 0));
  EXPECT_EQ(t->combineFuncRGB, 5);
  EXPECT_EQ(t->combineFuncAlpha, 6);
  // The checked elements are ones where the RGB and alpha arrays differ. Sources {1, 2, 3} at
  // index 2 give 3, while the alpha array {3, 2, 1} would give 1 there; operands at index 1 are 1
  // for RGB and 3 for alpha.
  EXPECT_EQ(t->combineSrcRGB[2], 3);
  EXPECT_EQ(t->combineSrcAlpha[0], 3);
  EXPECT_EQ(t->combineOpRGB[1], 1);
  EXPECT_EQ(t->combineOpAlpha[1], 3);
  EXPECT_EQ(t->combineScaleRGB, 1);
  EXPECT_EQ(t->combineScaleAlpha, 2);
  ExpectSavesBackTo(stream, r.Bytes());
}

// The camera part: frame, six planes, view values.
void CameraPart(TypedRecords& r) {
  r.F32s({1, 100, -0.5f, 0.5f, 0.4f, -0.4f});  // frustum near, far, left, right, top, bottom
  r.F32s({0, 1, 1, 0});                         // viewport left, right, top, bottom
  r.F32s({0, 0, 10, -1, 0, 0, 0, 1, 0, 0, 0, -1});  // location, left, up, direction
  // The plane count comes before the planes, and the loop must type exactly that many groups of
  // four floats or the fields after it would be read from the wrong bytes.
  r.I32(6);
  // A normal of (0, 0, 1) and a constant equal to the index mark each plane by position. They do
  // not match the frustum above, so plane 5 having constant 5 shows that the stored planes are
  // what was loaded.
  for (int i = 0; i < 6; ++i) r.F32s({0, 0, 1, static_cast<float>(i)});
  r.I32(Camera::TARGET).F32s({0.8f, 12});  // type, FOV, target distance
  r.U8(1).U8(1).U8(1).U8(0);               // orthographic, view axis, flip, inherit up
  r.F32s({0.5f, 500});                     // clip near, far
}

TEST(TypedLayouts, CameraAndOpenGLCamera) {
  // Both types are loaded through the Camera base and share the same part, so one set of checks
  // covers the common members.
  for (const char* type : {"OvkCamera", "OvkOpenGLCamera"}) {
    SCOPED_TRACE(type);
    const bool gl = std::string(type) == "OvkOpenGLCamera";
    TypedRecords r;
    r.TopLevel().Record(type, 1, "eye", 9);
    CameraPart(r);
    // The derived class's two screen sizes follow the complete camera part; a plain camera record
    // ends before them.
    if (gl) r.F32s({640, 480});
    ObjectStream stream;
    Camera* c = LoadTypedRecords<Camera>(stream, r.Bytes());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frustumNear, 1.0f);
    EXPECT_EQ(c->frustumBottom, -0.4f);
    EXPECT_EQ(c->viewportTop, 1.0f);
    EXPECT_EQ(c->location, Vector3f(0, 0, 10));
    EXPECT_EQ(c->direction, Vector3f(0, 0, -1));
    ASSERT_EQ(c->GetPlaneCount(), 6);
    EXPECT_EQ(c->GetPlane(5).constant, 5.0f);
    EXPECT_EQ(c->type, Camera::TARGET);
    EXPECT_EQ(c->fov, 0.8f);
    EXPECT_EQ(c->targetDistance, 12.0f);
    EXPECT_EQ(c->orthographic, 1);
    EXPECT_EQ(c->viewAxis, 1);
    EXPECT_EQ(c->viewFlip, 1);
    EXPECT_EQ(c->inheritTargetUp, 0);
    EXPECT_EQ(c->clipFar, 500.0f);
    if (gl) {
      auto* g = ObjectCast<OpenGLCamera>(c);
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->screenWidth, 640.0f);
      EXPECT_EQ(g->screenHeight, 480.0f);
    }
    ExpectSavesBackTo(stream, r.Bytes());
  }
}

// The Light part: colours, attenuation, switches, type, target distance.
void LightPart(TypedRecords& r) {
  // Nine floats give ambient, diffuse and specular in that order, three components each.
  r.F32s({0.1f, 0.1f, 0.1f, 0.9f, 0.8f, 0.7f, 1, 1, 1});
  // The attenuation factors run constant, linear, quadratic, and the fourth float is the
  // intensity.
  r.F32s({1, 0.5f, 0.25f, 2});
  // The flags are attenuate, on and specular-after-texture. The light is typed as switched off,
  // which the middle value alone carries.
  r.Bool(true).Bool(false).Bool(true);
  r.I32(Light::TARGET).F32(30);
}

// Takes the base class so that tests of different light types can share it. It uses EXPECT rather
// than ASSERT, so one wrong field does not hide the others.
void ExpectLightPart(const Light& l) {
  EXPECT_EQ(l.ambient, ColorRGB(0.1f, 0.1f, 0.1f));
  EXPECT_EQ(l.diffuse, ColorRGB(0.9f, 0.8f, 0.7f));
  EXPECT_EQ(l.specular, ColorRGB(1, 1, 1));
  EXPECT_EQ(l.constant, 1.0f);
  EXPECT_EQ(l.linear, 0.5f);
  EXPECT_EQ(l.quadratic, 0.25f);
  EXPECT_EQ(l.intensity, 2.0f);
  EXPECT_TRUE(l.attenuate);
  EXPECT_FALSE(l.on);
  EXPECT_TRUE(l.specularAfterTexture);
  EXPECT_EQ(l.type, Light::TARGET);
  EXPECT_EQ(l.targetDistance, 30.0f);
}

TEST(TypedLayouts, SpotLightUnderALightState) {
  TypedRecords r;
  // Eight links, one for each light slot, with the spot light in slot 0.
  r.TopLevel().Record("OvkLightState", 1).I32s({2, 0, 0, 0, 0, 0, 0, 0});
  r.Record("OvkSpotLight", 2, "spot", 3);
  LightPart(r);
  r.F32s({1, 2, 3});           // location
  r.F32s({0, -1, 0});          // direction
  r.F32s({0.5f, 4});           // angle, exponent
  // View axis as a byte, then the view-flip and inherit-up flags.
  r.U8(2).Bool(true).Bool(false);
  ObjectStream stream;
  LightState* state = LoadTypedRecords<LightState>(stream, r.Bytes());
  ASSERT_NE(state, nullptr);
  // The slot hands back a base light, so the cast also proves that the type name in the record
  // created a spot light.
  auto* s = ObjectCast<SpotLight>(state->GetLight(0));
  ASSERT_NE(s, nullptr);
  ExpectLightPart(*s);
  EXPECT_EQ(s->location, Vector3f(1, 2, 3));
  EXPECT_EQ(s->direction, Vector3f(0, -1, 0));
  EXPECT_EQ(s->angle, 0.5f);
  EXPECT_EQ(s->exponent, 4.0f);
  EXPECT_EQ(s->viewAxis, 2);
  EXPECT_TRUE(s->viewFlip);
  EXPECT_FALSE(s->inheritTargetUp);
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, TriMeshWithItsContainers) {
  TypedRecords r;
  r.TopLevel().Record("OvkTriMesh", 1, "quad", 20);
  // Four vertices, with the positions in record 2 and the colours in record 3. The container links
  // not named here are typed as empty.
  GeometryPart(r, 4, 2, 3);
  r.I32(2).I32(0).Link(4).Link(0);  // triangles, primitive type, indices, no smoothing groups
  // The count is in vectors, not floats: 4 is followed by 4 times 3, or 12, floats.
  r.Record("OvkSmartVector3fDataContainer", 2).I32(4).F32s({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  r.Record("OvkSmartColorRGBDataContainer", 3).I32(4).F32s({1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
  // Here the count is of single integers: two triangles of three corners make 6. The triangles 0,
  // 1, 2 and 0, 2, 3 share the diagonal of the quad.
  r.Record("OvkSmartIntDataContainer", 4).I32(6).I32s({0, 1, 2, 0, 2, 3});
  ObjectStream stream;
  TriMesh* mesh = LoadTypedRecords<TriMesh>(stream, r.Bytes());
  ASSERT_NE(mesh, nullptr);
  ExpectSpatialPart(*mesh);
  EXPECT_EQ(mesh->vertexQuantity, 4);
  // The bound is expected exactly as stored, not as computed from the vertices. Half the diagonal
  // of this unit quad is about 0.707, so a recomputed radius would not equal 0.75.
  EXPECT_EQ(mesh->modelBound.centre, Vector3f(0.5f, 0.5f, 0));
  EXPECT_EQ(mesh->modelBound.radius, 0.75f);
  EXPECT_EQ(mesh->triangleQuantity, 2);
  EXPECT_EQ(mesh->primitiveType, 0);
  ASSERT_TRUE(mesh->vertices);
  ASSERT_EQ(mesh->vertices->GetCount(), 4);
  EXPECT_EQ((*mesh->vertices)[2], Vector3f(1, 1, 0));
  ASSERT_TRUE(mesh->colors);
  EXPECT_EQ((*mesh->colors)[3], ColorRGB(1, 1, 1));
  ASSERT_TRUE(mesh->indices);
  ASSERT_EQ(mesh->indices->GetCount(), 6);
  EXPECT_EQ((*mesh->indices)[5], 3);
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, PlanarShadowWithItsObjectsPlaneAndLight) {
  TypedRecords r;
  r.TopLevel().Record("OvkPlanarShadow", 1, "shadow", 30);
  SpatialPart(r);
  NodePart(r, 1, {});
  r.F32s({0, 1, 0}).F32s({0, -2, 0}).I32(3);  // normal, point on plane, stencil value
  // These links come after the node's own child slots, of which there are none, so the three
  // objects are members of the shadow and not its children.
  r.Link(2).Link(3).Link(4);                 // objects, plane, light
  r.Record("OvkNode", 2, "caster");
  SpatialPart(r);
  NodePart(r, 1, {});
  r.Record("OvkTriMesh", 3, "floor");
  // A mesh with no vertices and no containers is enough here, since the test identifies the plane
  // by its name alone. The zero triangle count and empty links on the next line complete the
  // record.
  GeometryPart(r, 0, 0, 0);
  r.I32(0).I32(0).Link(0).Link(0);
  r.Record("OvkPointLight", 4, "lamp");
  LightPart(r);
  r.F32s({0, 5, 0});
  ObjectStream stream;
  PlanarShadow* shadow = LoadTypedRecords<PlanarShadow>(stream, r.Bytes());
  ASSERT_NE(shadow, nullptr);
  ExpectSpatialPart(*shadow);
  EXPECT_EQ(shadow->normal, Vector3f(0, 1, 0));
  EXPECT_EQ(shadow->pointOnPlane, Vector3f(0, -2, 0));
  EXPECT_EQ(shadow->stencilValue, 3);
  ASSERT_TRUE(shadow->GetObjects());
  EXPECT_STREQ(shadow->GetObjects()->GetName(), "caster");
  ASSERT_TRUE(shadow->GetPlane());
  EXPECT_STREQ(shadow->GetPlane()->GetName(), "floor");
  // The shadow holds its light through the base type; the cast is needed to reach the location,
  // which only the point light's own part stores.
  auto* lamp = ObjectCast<PointLight>(shadow->GetLight().Get());
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->location, Vector3f(0, 5, 0));
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, PlanarReflectionWithItsObjectsAndPlane) {
  TypedRecords r;
  r.TopLevel().Record("OvkPlanarReflection", 1, "mirror", 40);
  SpatialPart(r);
  NodePart(r, 1, {});
  // The reflectance sits between the stencil value and the links.
  r.F32s({0, 0, 1}).F32s({0, 0, -3}).I32(5).F32(0.25f);  // normal, point on plane, stencil, reflectance
  r.Link(2).Link(3);                                      // objects, plane
  r.Record("OvkNode", 2, "reflected");
  SpatialPart(r);
  NodePart(r, 1, {});
  r.Record("OvkTriMesh", 3, "glass");
  GeometryPart(r, 0, 0, 0);
  r.I32(0).I32(0).Link(0).Link(0);
  ObjectStream stream;
  PlanarReflection* mirror = LoadTypedRecords<PlanarReflection>(stream, r.Bytes());
  ASSERT_NE(mirror, nullptr);
  ExpectSpatialPart(*mirror);
  EXPECT_EQ(mirror->normal, Vector3f(0, 0, 1));
  EXPECT_EQ(mirror->pointOnPlane, Vector3f(0, 0, -3));
  EXPECT_EQ(mirror->stencilValue, 5);
  EXPECT_EQ(mirror->reflectance, 0.25f);
  ASSERT_TRUE(mirror->GetObjects());
  EXPECT_STREQ(mirror->GetObjects()->GetName(), "reflected");
  ASSERT_TRUE(mirror->GetPlane());
  EXPECT_STREQ(mirror->GetPlane()->GetName(), "glass");
  ExpectSavesBackTo(stream, r.Bytes());
}

// The textures and states it would make for itself are left out (links to
// no record), so the two members present stand apart from the four absent.
TEST(TypedLayouts, BumpMapWithItsObjectsAndLight) {
  TypedRecords r;
  r.TopLevel().Record("OvkBumpMap", 1, "bumps", 25);
  SpatialPart(r);
  NodePart(r, 1, {});
  r.U8(1);                                        // modulated
  // Empty links use up no record numbers, so the light in the fifth place is record 3, straight
  // after the objects in record 2.
  r.Link(2).Link(0).Link(0).Link(0).Link(3).Link(0);  // objects, bump texture, plain, modulated, light, blending
  r.Record("OvkNode", 2, "relief");
  SpatialPart(r);
  NodePart(r, 1, {});
  r.Record("OvkPointLight", 3, "lamp");
  LightPart(r);
  r.F32s({1, 2, 3});
  ObjectStream stream;
  BumpMap* bumps = LoadTypedRecords<BumpMap>(stream, r.Bytes());
  ASSERT_NE(bumps, nullptr);
  ExpectSpatialPart(*bumps);
  EXPECT_TRUE(bumps->modulated);
  ASSERT_TRUE(bumps->GetObjects());
  EXPECT_STREQ(bumps->GetObjects()->GetName(), "relief");
  ASSERT_TRUE(bumps->GetLight());
  EXPECT_STREQ(bumps->GetLight()->GetName(), "lamp");
  // A link of 0 must load as no object. If loading filled these in with fresh ones, the save would
  // add records that the typed bytes do not have.
  EXPECT_FALSE(bumps->GetBumpTexture());
  EXPECT_FALSE(bumps->GetAlphaState());
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, GlossMapWithItsObjectsTextureAndBlending) {
  TypedRecords r;
  r.TopLevel().Record("OvkGlossMap", 1, "gloss", 45);
  SpatialPart(r);
  NodePart(r, 1, {});
  // The unit number is the only plain field of this class and comes before its three links.
  r.I32(2);                      // texture unit
  r.Link(2).Link(3).Link(4);     // objects, texture state, blending state
  r.Record("OvkNode", 2, "shiny");
  SpatialPart(r);
  NodePart(r, 1, {});
  // This state has four empty units; the test needs only its presence, not any texture in it.
  r.Record("OvkTextureState", 3, nullptr, 5).I32s({0, 0, 0, 0});
  r.Record("OvkBlendingState", 4, nullptr, 6).Bool(true).I32s({BlendingState::MAX, 6, 7, 2, 3}).F32s({0.5f, 0.25f, 1}).F32(0.5f);
  ObjectStream stream;
  GlossMap* gloss = LoadTypedRecords<GlossMap>(stream, r.Bytes());
  ASSERT_NE(gloss, nullptr);
  ExpectSpatialPart(*gloss);
  EXPECT_EQ(gloss->textureUnit, 2);
  ASSERT_TRUE(gloss->GetObjects());
  EXPECT_STREQ(gloss->GetObjects()->GetName(), "shiny");
  EXPECT_TRUE(gloss->GetTextureState());
  // The third link, to the blending record, is read back through GetAlphaState.
  EXPECT_TRUE(gloss->GetAlphaState());
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, DirectionalLightUnderALightState) {
  TypedRecords r;
  // The light is placed in the second slot so that the test can tell a kept slot from one packed
  // to the front.
  r.TopLevel().Record("OvkLightState", 1).I32s({0, 2, 0, 0, 0, 0, 0, 0});
  r.Record("OvkDirectionalLight", 2, "sun", 4);
  LightPart(r);
  // The direction has unit length, as 0.36 plus 0.64 is 1.
  r.F32s({0.6f, -0.8f, 0});  // direction
  r.U8(2).Bool(true).Bool(false);  // view axis, flip, inherit up
  ObjectStream stream;
  LightState* state = LoadTypedRecords<LightState>(stream, r.Bytes());
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->GetLight(0), nullptr);
  auto* sun = ObjectCast<DirectionalLight>(state->GetLight(1));
  ASSERT_NE(sun, nullptr);
  ExpectLightPart(*sun);
  EXPECT_EQ(sun->direction, Vector3f(0.6f, -0.8f, 0));
  EXPECT_EQ(sun->viewAxis, 2);
  EXPECT_TRUE(sun->viewFlip);
  EXPECT_FALSE(sun->inheritTargetUp);
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, PolylineWithItsClosedFlagAndActiveQuantity) {
  TypedRecords r;
  r.TopLevel().Record("OvkPolyline", 1, "path", 12);
  GeometryPart(r, 3, 2, 0);
  // The closed flag and the active quantity of 2 are independent of the vertex count of 3 typed in
  // the geometry part.
  r.U8(1).I32(2);  // closed, active quantity
  r.Record("OvkSmartVector3fDataContainer", 2).I32(3).F32s({0, 0, 0, 1, 0, 0, 1, 1, 0});
  ObjectStream stream;
  Polyline* line = LoadTypedRecords<Polyline>(stream, r.Bytes());
  ASSERT_NE(line, nullptr);
  ExpectSpatialPart(*line);
  EXPECT_EQ(line->vertexQuantity, 3);
  EXPECT_TRUE(line->closed);
  EXPECT_EQ(line->activeQuantity, 2);
  // The record has no index link, so these indices exist only because loading builds them: one for
  // each of the three vertices, with entry 2 holding 2.
  ASSERT_TRUE(line->indices);
  ASSERT_EQ(line->indices->GetCount(), 3);
  EXPECT_EQ((*line->indices)[2], 2);
  Vector3f start, end;
  // Segment 2 is the closing one: it starts at the last vertex (1, 1, 0) and wraps round to vertex
  // 0. Three vertices left open would give only segments 0 and 1, so this depends on the closed
  // flag, and the active quantity of 2 does not rule it out.
  ASSERT_TRUE(line->GetSegment(2, start, end));
  EXPECT_EQ(start, Vector3f(1, 1, 0));
  EXPECT_EQ(end, Vector3f(0, 0, 0));
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, ScreenPolygonWithItsMesh) {
  TypedRecords r;
  // The mesh link follows the Object part directly: this class stores no Spatial or Node part.
  r.TopLevel().Record("OvkScreenPolygon", 1, "overlay", 14).Link(2);
  r.Record("OvkTriMesh", 2, "fan");
  GeometryPart(r, 0, 0, 0);
  r.I32(0).I32(0).Link(0).Link(0);
  ObjectStream stream;
  ScreenPolygon* polygon = LoadTypedRecords<ScreenPolygon>(stream, r.Bytes());
  ASSERT_NE(polygon, nullptr);
  EXPECT_STREQ(polygon->GetName(), "overlay");
  EXPECT_EQ(polygon->GetId(), 14);
  ASSERT_TRUE(polygon->GetGeometry());
  EXPECT_STREQ(polygon->GetGeometry()->GetName(), "fan");
  ExpectSavesBackTo(stream, r.Bytes());
}

// A Shader part: each program's length, text and version, the renderer's
// eight bytes, then the constants' link.
void ShaderPart(TypedRecords& r, const char* program0, int32_t version0, uint32_t constants, uint8_t user_byte) {
  r.Text(program0).I32(version0);
  // The second program still takes up its place in the record, with an empty text and a version of
  // its own.
  r.Text("").I32(12);  // no second program
  // A caller-chosen value fills these bytes, so a test can load them as non-zero and expect zeros
  // after saving.
  for (int i = 0; i < 8; ++i) r.U8(user_byte);
  r.Link(constants);
}

// The renderer's bytes read as zero, so the record saves back with zeros.
TypedRecords ShadedMesh(uint8_t user_byte) {
  TypedRecords r;
  r.TopLevel().Record("OvkTriMesh", 1, "shaded", 60);
  // The bound repeats the helper's default values because the shader links come after it in the
  // argument list. Those links are the vertex shader 2, its per-mesh constants 5, the pixel shader
  // 6, and no pixel constants.
  GeometryPart(r, 0, 0, 0, {0.5f, 0.5f, 0, 0.75f}, {2, 5, 6, 0});
  r.I32(0).I32(0).Link(0).Link(0);
  r.Record("OvkVertexShader", 2, "vs");
  ShaderPart(r, "!!ARBvp1.0 END", 10, 3, user_byte);
  // Three single hints and eight texcoord hints make eleven integers. The last texcoord hint is 15
  // while the five before it are -1, so the end of the array can be checked apart from the run of
  // equal values.
  r.I32s({0, 2, 3, 8, 9, -1, -1, -1, -1, -1, 15});  // vertex, normal, colour, eight texcoord hints
  // Two slots, the first empty and the second linked to record 4.
  r.Record("OvkShaderConstants", 3).I32(2).Link(0).Link(4);
  r.Record("OvkShaderConst", 4, nullptr, 61).I32s({7, 12, 3}).Text("light0").I32(2);  // register, type, option, name, count
  // The count of 2 in the record above covers eight floats, four for each unit of the count.
  r.F32s({1, 2, 3, 4, 5, 6, 7, 8});
  // Record 5 belongs to the mesh, not to the shader. It comes after 3 and 4 because everything
  // reached from the vertex shader is typed before the mesh's next link.
  r.Record("OvkShaderConstants", 5).I32(0);
  r.Record("OvkPixelShader", 6, "ps");
  ShaderPart(r, "!!ARBfp1.0 END", 11, 0, user_byte);
  return r;
}

TEST(TypedLayouts, MeshWithShadersAndTheirConstants) {
  ObjectStream stream;
  // Loads the variant with 0xAB in the renderer's bytes; the comparison at the end of the test
  // uses the variant with zeros, so the input and the expected output differ in those bytes alone.
  TriMesh* mesh = LoadTypedRecords<TriMesh>(stream, ShadedMesh(0xAB).Bytes());
  ASSERT_NE(mesh, nullptr);
  CountedRef<VertexShader> vs = mesh->GetVertexShader();
  ASSERT_TRUE(vs);
  EXPECT_STREQ(vs->GetProgram(0), "!!ARBvp1.0 END");
  EXPECT_EQ(vs->GetVersion(0), 10);
  // An empty program text loads as null, yet the version stored with it is kept. Both facts are
  // needed to write the same bytes back.
  EXPECT_EQ(vs->GetProgram(1), nullptr);
  EXPECT_EQ(vs->GetVersion(1), 12);
  // Zero although the renderer's bytes were typed as 0xAB, so nothing of them reaches the loaded
  // shader's program name.
  EXPECT_EQ(vs->GetProgramName(), 0u);
  EXPECT_EQ(vs->vertexRegisterHint, 0);
  EXPECT_EQ(vs->normalRegisterHint, 2);
  EXPECT_EQ(vs->colorRegisterHint, 3);
  EXPECT_EQ(vs->texcoordRegisterHints[0], 8);
  EXPECT_EQ(vs->texcoordRegisterHints[1], 9);
  EXPECT_EQ(vs->texcoordRegisterHints[2], -1);
  EXPECT_EQ(vs->texcoordRegisterHints[7], 15);
  ASSERT_TRUE(vs->constants);
  ASSERT_EQ(vs->constants->GetQuantity(), 2);
  // The empty slot keeps its place, which leaves the real constant at index 1.
  EXPECT_FALSE(vs->constants->GetConstant(0));
  CountedRef<ShaderConst> c = vs->constants->GetConstant(1);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetId(), 61);
  EXPECT_EQ(c->firstRegister, 7);
  EXPECT_EQ(c->type, 12);
  EXPECT_EQ(c->option, 3);
  EXPECT_STREQ(c->GetConstantName(), "light0");
  ASSERT_EQ(c->GetCount(), 2);
  EXPECT_EQ(c->GetData()[0], 1.0f);
  EXPECT_EQ(c->GetData()[7], 8.0f);
  // A linked container with no entries is still an object. That differs from the pixel constants
  // checked below, where a link of 0 gives null.
  ASSERT_TRUE(mesh->GetVertexShaderConstants());
  EXPECT_EQ(mesh->GetVertexShaderConstants()->GetQuantity(), 0);
  CountedRef<PixelShader> ps = mesh->GetPixelShader();
  ASSERT_TRUE(ps);
  EXPECT_STREQ(ps->GetProgram(0), "!!ARBfp1.0 END");
  EXPECT_EQ(ps->GetVersion(0), 11);
  EXPECT_FALSE(ps->constants);
  EXPECT_FALSE(mesh->GetPixelShaderConstants());
  ExpectSavesBackTo(stream, ShadedMesh(0).Bytes());
}

// The object a holder node of exactly class N holds, or null.
template <class N>
Object* Held(Node* node) {
  // The exact-type test must come first because static_cast checks nothing at run time. A node of
  // another class, even one derived from N, gives null instead of a wrong cast.
  return node->HasExactType(N::TYPE) ? static_cast<N*>(node)->GetHeld() : nullptr;
}

// The nodes that hold one camera or light stream a Node part and the held
// object's link; the billboard streams exactly a Node record.
TEST(TypedLayouts, NodesHoldingACameraOrALight) {
  struct Case {
    const char* type;
    // Chooses which record is typed for link 2, and whether the light checks run after loading.
    bool holdsCamera;
    // One instance of Held for each class hides the concrete node type behind a common signature,
    // so a single loop can serve the whole table.
    std::function<Object*(Node*)> held;
  };
  const Case cases[] = {
      {"OvkCameraNode", true, &Held<CameraNode>},
      {"OvkCameraTargetNode", true, &Held<CameraTargetNode>},
      {"OvkLightNode", false, &Held<LightNode>},
      {"OvkLightTargetNode", false, &Held<LightTargetNode>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TypedRecords r;
    r.TopLevel().Record(c.type, 1, "holder", 70);
    SpatialPart(r);
    // One empty child slot, so the node's quantity can be told apart from the object it holds.
    NodePart(r, 2, {0});
    r.Link(2);
    if (c.holdsCamera) {
      r.Record("OvkCamera", 2, "held", 71);
      CameraPart(r);
    } else {
      r.Record("OvkAmbientLight", 2, "held", 71);
      // The ambient light adds no fields of its own, so its record ends with the shared light
      // part.
      LightPart(r);
    }
    ObjectStream stream;
    Node* node = LoadTypedRecords<Node>(stream, r.Bytes());
    ASSERT_NE(node, nullptr);
    ExpectSpatialPart(*node);
    EXPECT_EQ(node->growBy, 2);
    // Still 1 with the held object loaded: that object is reached through its own link and takes
    // no child slot.
    EXPECT_EQ(node->GetQuantity(), 1);
    Object* held = c.held(node);
    ASSERT_NE(held, nullptr);
    EXPECT_STREQ(held->GetName(), "held");
    EXPECT_EQ(held->GetId(), 71);
    if (!c.holdsCamera) {
      ASSERT_NE(ObjectCast<AmbientLight>(held), nullptr);
      ExpectLightPart(*ObjectCast<AmbientLight>(held));
    }
    ExpectSavesBackTo(stream, r.Bytes());
  }
}

TEST(TypedLayouts, SwitchAndBillboardNodes) {
  TypedRecords r;
  r.TopLevel().Record("OvkSwitchNode", 1, "switch", 72);
  SpatialPart(r);
  NodePart(r, 1, {2, 0});
  // The active index points at the empty second slot. It is expected back unchanged as 1, not
  // moved to the slot that has a child.
  r.I32(1);  // active child
  r.Record("OvkBillboardNode", 2, "sign", 73);
  SpatialPart(r);
  // Grow-by 4 against the switch node's 1 shows that each node read its own part.
  NodePart(r, 4, {});
  ObjectStream stream;
  SwitchNode* node = LoadTypedRecords<SwitchNode>(stream, r.Bytes());
  ASSERT_NE(node, nullptr);
  ExpectSpatialPart(*node);
  EXPECT_EQ(node->GetActiveChild(), 1);
  ASSERT_EQ(node->GetQuantity(), 2);
  auto* sign = ObjectCast<BillboardNode>(node->ChildAt(0).Get());
  ASSERT_NE(sign, nullptr);
  EXPECT_EQ(sign->growBy, 4);
  ExpectSpatialPart(*sign);
  ExpectSavesBackTo(stream, r.Bytes());
}

// An image is stored as a bare Object record; its player-link byte is kept.
TEST(TypedLayouts, ImageIsABareObjectRecord) {
  TypedRecords r;
  r.TopLevel().Record("OvkTextureState", 1, nullptr, 5).I32s({2, 0, 0, 0});
  r.Record("OvkTexture", 2, "tex", 6);
  TexturePart(r, 3);
  // The final 0 is the player-link byte, given explicitly here and checked below. Nothing follows
  // the Object part, so no pixel data is stored with the image.
  r.Record("OvkImage", 3, "wall.png", 74, 0);
  ObjectStream stream;
  TextureState* state = LoadTypedRecords<TextureState>(stream, r.Bytes());
  ASSERT_NE(state, nullptr);
  Texture* t = state->GetTexture(0);
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->GetImage());
  EXPECT_STREQ(t->GetImage()->GetName(), "wall.png");
  EXPECT_EQ(t->GetImage()->GetId(), 74);
  EXPECT_EQ(t->GetImage()->PlayerLink(), 0);
  ExpectSavesBackTo(stream, r.Bytes());
}

TEST(TypedLayouts, DlodNodeWithItsDistances) {
  TypedRecords r;
  r.TopLevel().Record("OvkDlodNode", 1, "lod", 50);
  SpatialPart(r);
  // Both child slots are empty; the distances below have counts of their own and do not depend on
  // a child being present.
  NodePart(r, 2, {0, 0});
  r.I32(1);                                    // active child
  r.F32s({4, 5, 6});                           // model centre
  // Each array has its own count in front. Level 0 covers 0 to 10 and level 1 covers 10 to 100, so
  // the minimum of level 1 equals the maximum of level 0.
  r.I32(2).F32s({0, 10}).I32(2).F32s({10, 100});  // minimum and maximum distances
  ObjectStream stream;
  DlodNode* lod = LoadTypedRecords<DlodNode>(stream, r.Bytes());
  ASSERT_NE(lod, nullptr);
  ExpectSpatialPart(*lod);
  EXPECT_EQ(lod->growBy, 2);
  EXPECT_EQ(lod->GetQuantity(), 2);
  EXPECT_EQ(lod->GetActiveChild(), 1);
  EXPECT_EQ(lod->modelCenter, Vector3f(4, 5, 6));
  ASSERT_EQ(lod->GetLevelCount(), 2);
  EXPECT_EQ(lod->GetMinDistance(1), 10.0f);
  EXPECT_EQ(lod->GetMaxDistance(0), 10.0f);
  // Index 1 tells the two arrays apart: the maximum is 100 where the minimum is 10.
  EXPECT_EQ(lod->GetMaxDistance(1), 100.0f);
  ExpectSavesBackTo(stream, r.Bytes());
}

}  // namespace
