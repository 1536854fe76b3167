// The Extended Image effect as a composition object: descriptor, gizmos,
// chunks, copies and snapshots, and loads of damaged bytes.
#include "tests/plugins/image/extended/extended_support.h"

using namespace xi_test;

namespace {

TEST(ExtendedImageEffect, DescriptorAndGizmos) {
  PluginClass::ClassDescC* desc = extended_image_desc();
  EXPECT_EQ(desc->class_type(), 1);
  EXPECT_TRUE(desc->class_id() == ClassIdC(0x66600011, 0x10));
  EXPECT_TRUE(desc->super_class_id() == SuperClassIdC(0x1000000));
  EXPECT_STREQ(desc->name(), "ZRK Extended Image");
  EXPECT_STREQ(desc->description(), "ZRK Extended Image Effect");
  EXPECT_EQ(desc->extension_count(), 0);
  EXPECT_EQ(desc->required_device_count(), 1);
  EXPECT_TRUE(*desc->required_device(0) == ClassIdC(0, 10000));
  // One past the single required device gives a zero class id, not a failure, so the list can also
  // be read up to that end mark.
  EXPECT_TRUE(*desc->required_device(1) == ClassIdC(0, 0));

  auto effect = new_effect();
  EXPECT_TRUE(effect->get_class_id() == desc->class_id());
  EXPECT_STREQ(effect->get_class_name(), "ZRK Extended Image");
  ASSERT_EQ(effect->get_gizmo_count(), 5);
  const char* names[] = {"Transform", "Attributes", "Render", "Border", "Blur"};
  // Gizmo ids are not positions: four of the five gizmos share id 0, so get_gizmo has to take the
  // position, and an id alone could not tell Transform from Blur.
  const int ids[] = {0, 1, 0, 0, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(effect->get_gizmo(i)->get_name(), names[i]);
    EXPECT_EQ(effect->get_gizmo(i)->get_id(), ids[i]) << i;
    EXPECT_EQ(effect->get_gizmo(i)->get_parent(), effect.get()) << i;
  }
  EXPECT_EQ(effect->get_gizmo(5), nullptr);
  EXPECT_EQ(effect->get_gizmo(-1), nullptr);
  GizmoC* transform = effect->get_gizmo(0);
  ASSERT_EQ(transform->get_param_count(), 8);
  const char* shifts[] = {"UL Shift", "UR Shift", "BR Shift", "BL Shift"};
  // The corner shifts fill the second half of the eight parameters, so shift k has both position
  // and id 4 + k; BR Shift, with k = 2, is parameter 6.
  for (int k = 0; k < 4; ++k) {
    ParamC* shift = transform->get_param(4 + k);
    EXPECT_STREQ(shift->get_name(), shifts[k]);
    EXPECT_EQ(shift->get_id(), 4 + k);
    EXPECT_EQ(shift->get_increment(), 1.0f);
  }
  // Compared by pointer: a tool gets the Transform gizmo's own parameter objects, so a value set
  // through a tool is set on the effect itself.
  EXPECT_EQ(effect->get_tool_param(1), transform->get_param(IMAGE_POSITION));
  EXPECT_EQ(effect->get_tool_param(2), transform->get_param(IMAGE_ROTATION));
  EXPECT_EQ(effect->get_tool_param(3), transform->get_param(IMAGE_SCALE));
  EXPECT_EQ(effect->get_tool_param(4), transform->get_param(IMAGE_PIVOT));
  EXPECT_EQ(effect->get_tool_param(5), nullptr);
  EXPECT_EQ(effect->get_gizmo(1)->get_param_count(), 4);
  EXPECT_FALSE(effect->hit_test(Vector2C(0, 0)));
}

TEST(ExtendedImageEffect, ChunksRoundTripAndCopies) {
  auto effect = new_effect();
  effect->set_name("Echo");
  set_vector(effect->get_gizmo(0), IMAGE_BR_SHIFT, Vector2C(3, -4));
  set_int(effect->get_gizmo(2), RenderGizmoC::CULLING, 0);
  set_int(effect->get_gizmo(3), BorderGizmoC::SIZE, 5);
  set_int(effect->get_gizmo(4), BlurGizmoC::ENABLED, 1);
  const Bytes bytes = save_bytes(effect.get());
  const std::vector<ChunkS> chunks = children(bytes);
  // The order is checked as well as the set of ids. Version 1 belongs to this level only; the
  // chunks inside a Border gizmo carry version 2.
  EXPECT_EQ(ids_of(chunks), (std::vector<uint32_t>{0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000}));
  for (const ChunkS& c : chunks) EXPECT_EQ(c.version, 1u);

  auto check = [](ExtendedImageEffectC* e) {
    EXPECT_STREQ(e->get_name(), "Echo");
    EXPECT_EQ(get_vector(e->get_gizmo(0), IMAGE_BR_SHIFT).y, -4);
    EXPECT_EQ(get_int(e->get_gizmo(2), RenderGizmoC::CULLING), 0);
    EXPECT_EQ(get_int(e->get_gizmo(3), BorderGizmoC::SIZE), 5);
    EXPECT_EQ(get_int(e->get_gizmo(4), BlurGizmoC::ENABLED), 1);
  };
  auto loaded = new_effect();
  // Loading a whole effect ends with 0, while loading a single gizmo through the same helper ends
  // with 1.
  EXPECT_EQ(load_bytes(loaded.get(), bytes), 0);
  check(loaded.get());

  Released<ExtendedImageEffectC> copy(static_cast<ExtendedImageEffectC*>(effect->duplicate()));
  check(copy.get());
  // A duplicate owns its gizmos, whereas the clone below starts out pointing at the source's
  // gizmos.
  EXPECT_NE(copy->get_gizmo(3), effect->get_gizmo(3));
  Released<ExtendedImageEffectC> snapshot(static_cast<ExtendedImageEffectC*>(effect->clone()));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(snapshot->get_gizmo(i), effect->get_gizmo(i));
  // A snapshot loads and copies into gizmos of its own, never its source's.
  EXPECT_EQ(load_bytes(snapshot.get(), save_bytes(new_effect().get())), 0);
  // Loading gave the snapshot a Border gizmo of its own. Had the load written into the shared one,
  // the source's size would have dropped from 5 to the default 2 that the fresh effect's bytes
  // carry.
  EXPECT_NE(snapshot->get_gizmo(3), effect->get_gizmo(3));
  EXPECT_EQ(get_int(effect->get_gizmo(3), BorderGizmoC::SIZE), 5);
  EXPECT_EQ(get_int(snapshot->get_gizmo(3), BorderGizmoC::SIZE), 2);
}

// Every byte flipped in turn, and every length cut off with the wrapper's
// size made to fit: each load ends with some code, never a fault (the
// sanitizer build runs this too).
TEST(ExtendedImageEffect, DamagedBytesLoadCleanly) {
  auto effect = new_effect();
  // Border and Blur are switched on before saving, so the damaged loads start from bytes in which
  // both are active.
  set_int(effect->get_gizmo(3), BorderGizmoC::BORDER, 1);
  set_int(effect->get_gizmo(4), BlurGizmoC::ENABLED, 1);
  const Bytes bytes = save_bytes(effect.get());
  auto load = [](const Bytes& damaged) {
    // A new target for each load keeps the results of one damaged input from carrying over into
    // the next. The load code is ignored on purpose, since failure and success are both acceptable
    // here.
    auto target = new_effect();
    load_bytes(target.get(), damaged);
    // Whatever was read, a frame without a device must still be computed safely.
    target->render(0, nullptr, nullptr);
    EXPECT_LE(target->copies().size(), size_t(BlurGizmoC::kMaxPasses));
  };
  // Damage starts after the magic and moves in steps of three bytes, so the first hits fall on the
  // wrapper's id, version and size fields. XOR with 0xA5 changes any byte value.
  for (size_t at = kMagicLength; at < bytes.size(); at += 3) {
    Bytes damaged = bytes;
    damaged[at] ^= 0xA5;
    load(damaged);
  }
  // The shortest cut keeps the magic and the bare wrapper header, which is a wrapper without
  // children.
  for (size_t length = kMagicLength + kChunkHeader; length < bytes.size(); length += 7) {
    Bytes cut(bytes.begin(), bytes.begin() + long(length));
    // A chunk's size includes its own header, so 7 bytes of content give 12 + 7 = 19. It is
    // written over the third header field, at offset 8, so that the wrapper agrees with the
    // shortened buffer and the break falls among its children.
    const uint32_t size = uint32_t(length - kMagicLength);
    std::memcpy(cut.data() + kMagicLength + 8, &size, 4);
    load(cut);
  }
}

}  // namespace

namespace {

TEST(ExtendedImageEffect, ImageMapsChangeRebuildsTheSelection) {
  auto effect = new_effect();
  GizmoC* attributes = effect->get_gizmo(1);
  auto* selection = param_of<ParamIntC>(attributes, IMAGE_SELECTION, 1);
  // The extra label and flag are leftovers that a rebuild has to clear. The fill colour
  // notification returns 0 and leaves both labels; the image maps one returns 1 and resets the
  // list, the flag and the value.
  selection->add_label(4, "stale");
  selection->add_flags(kParamAnimated);
  EXPECT_EQ(attributes->notify_changed(IMAGE_FILL_COLOR, 0), 0);
  EXPECT_EQ(selection->get_label_count(), 2);
  EXPECT_EQ(attributes->notify_changed(IMAGE_MAPS, 0), 1);
  // The same parameter pointer is read after the rebuild, so the parameter has to be refilled in
  // place and not replaced.
  ASSERT_EQ(selection->get_label_count(), 1);
  EXPECT_STREQ(selection->get_label_name(0), "whole image");
  EXPECT_FALSE(selection->get_flags() & kParamAnimated);
  EXPECT_EQ(get_int(attributes, IMAGE_SELECTION), -1);
  // A duplicated gizmo must react to the notification too, even though it was not created as part
  // of an effect.
  Released<EditableC> copy(attributes->duplicate());
  EXPECT_EQ(static_cast<GizmoC*>(copy.get())->notify_changed(IMAGE_MAPS, 0), 1);
}

}  // namespace
