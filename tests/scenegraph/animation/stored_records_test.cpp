// Every stream record of the controllers, effects and surfaces with fixed
// stored fields, typed byte by byte from the stored layouts with a distinct
// value in every field: each loads into the named members and saves back to
// the very same bytes, so two neighbouring fields read and written in the
// wrong order fail here even though they would survive a round trip. The
// key records without a type of their own (raw keys of every kind, morph
// keys, influences, joints, goals, balls, collapse records, page fields) are
// typed inside their owners; the player-side track chunks have a table of
// their own below.
//
// One table, one row per record: a row types the whole stream (its top-level
// record first, then the records it links to in the order the writer
// collects them) and checks the members of top-level object 0.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scenegraph/animation/channel_track.h"
#include "scenegraph/animation/compound_vind_controllers.h"
#include "scenegraph/animation/ik_controller.h"
#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/quat_track.h"
#include "scenegraph/animation/quaternion_morph_vind_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/skin_controller.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_billboard_with_trail.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_model.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"
#include "scenegraph/scene/data_container.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/particles.h"
#include "scenegraph/scene/polypoint.h"
#include "scenegraph/scene_graph_classes.h"
#include "scenegraph/surfaces/bezier_cylinder.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "scenegraph/surfaces/bezier_triangle.h"
#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/convex_region.h"
#include "scenegraph/surfaces/portal.h"
#include "scenegraph/surfaces/terrain_page.h"
#include "tests/scenegraph/animation/track_test_support.h"
#include "tests/scenegraph/scene/typed_parts.h"
#include "tests/scenegraph/scene/typed_records.h"

namespace {

// --- parts shared by the rows ---

// A node that owns what the row is about: a first controller, an effect
// chain, children.
void OwnerNode(TypedRecords& r, uint32_t link, uint32_t controller, uint32_t effect = 0,
               std::initializer_list<uint32_t> children = {}) {
  // Link 0 stands for none, so a row passes a number only for what it is about: a controller row
  // leaves the effect at 0, and an effect row passes 0 for the controller. The numbers must match
  // those of the records typed afterwards.
  r.Record("OvkNode", link, "owner", 11, 0, controller);
  // The effect link is stored inside the Spatial part, while the child links belong to the Node
  // part, so the effect has to be handed in here and the children one line below.
  SpatialPart(r, {}, effect);
  NodePart(r, 2, children);
}

// The Controller part: CYCLE over [0.25, 4.5], phase 0.75, frequency 1.5,
// POSTPROCESS, then the object and next links.
void ControllerPart(TypedRecords& r, uint32_t object, uint32_t next = 0) {
  // The four floats differ from one another, so a loader that swaps two neighbours puts a wrong
  // value into a member that ExpectControllerPart compares.
  r.I32(Controller::CYCLE).F32s({0.25f, 4.5f, 0.75f, 1.5f}).I32(Controller::POSTPROCESS);
  // The object link points back at the record whose own controller link names this one. The two
  // refer to each other, so whichever is read first names a record that has not been read yet. A
  // next link of 0 ends the controller chain.
  r.Link(object).Link(next);
}

// Counterpart of ControllerPart: the numbers here and there must change together. The object link
// is compared in FirstOfOwner instead, because it needs the owner, and the next link is held by
// the comparison of the saved bytes.
void ExpectControllerPart(const Controller& c) {
  EXPECT_EQ(c.repeat, Controller::CYCLE);
  EXPECT_EQ(c.minTime, 0.25f);
  EXPECT_EQ(c.maxTime, 4.5f);
  EXPECT_EQ(c.phase, 0.75f);
  EXPECT_EQ(c.frequency, 1.5f);
  EXPECT_EQ(c.mode, Controller::POSTPROCESS);
}

// The VindController part after the Controller part driving object 1:
// key type, before 2, after 3, exposed, parameter ID, sub-track links.
void VindPart(TypedRecords& r, int32_t key_type, std::initializer_list<uint32_t> sub_tracks = {}) {
  // Record 1 is the owner node in every row that uses this part, so the driven object is fixed
  // here. A sub-track, which is driven by its compound controller, has its fields typed by hand
  // instead.
  ControllerPart(r, 1);
  // The two out-of-range settings are 2 and 3 rather than one shared value, so reading them in the
  // wrong order is noticed. The sub-track count is taken from the list, so it cannot disagree with
  // the links that follow it; with an empty list a plain 0 ends the part.
  r.I32(key_type).I32(2).I32(3).U8(1).I32(0x2345).I32(static_cast<int32_t>(sub_tracks.size()));
  for (uint32_t link : sub_tracks) r.Link(link);
}

// The key type is a parameter because it also decides the layout of the key records that a row
// types next. Sub-tracks are not compared here; the rows of compound controllers check their own.
void ExpectVindPart(const VindController& c, int32_t key_type) {
  ExpectControllerPart(c);
  EXPECT_EQ(c.GetKeyType(), key_type);
  EXPECT_EQ(c.GetORT(VindController::BEFORE), 2);
  EXPECT_EQ(c.GetORT(VindController::AFTER), 3);
  EXPECT_EQ(c.IsExposed(), 1);
  EXPECT_EQ(c.GetParamID(), 0x2345);
}

// A timeline controller record driving the owner node (record 1).
void VindRecord(TypedRecords& r, const char* type, int32_t key_type, std::initializer_list<uint32_t> sub_tracks = {}) {
  // The owner is the top-level object and the controller is reached only through the owner's link
  // 2. Record 2 is left unfinished on return: the caller must go on with the class's own fields
  // before it starts another record, or those fields end up in the wrong one.
  r.TopLevel();
  OwnerNode(r, 1, 2);
  r.Record(type, 2, "track", 12);
  VindPart(r, key_type, sub_tracks);
}

// An effect record owned by the owner node (record 1), next effect 0.
void EffectRecord(TypedRecords& r, const char* type, uint32_t next = 0) {
  // Same shape as VindRecord, with link 2 given as the effect and no controller. Record 2 stays
  // open after its owner and next links, so the caller appends the effect's parameters directly.
  r.TopLevel();
  OwnerNode(r, 1, 0, 2);
  r.Record(type, 2, "effect", 13).Link(1).Link(next);
}

// A 12-byte handle: reserved bytes, time fraction, value offset.
void Handle(TypedRecords& r, uint32_t reserved, float time, float value) { r.U32(reserved).F32(time).F32(value); }

// The reserved word is compared as well, because it has to be carried from load to save for the
// bytes to match, although it is neither a time nor a value.
void ExpectHandle(const BezierHandle& h, uint32_t reserved, float time, float value) {
  EXPECT_EQ(h.reserved, reserved);
  EXPECT_EQ(h.time, time);
  EXPECT_EQ(h.value, value);
}

// TCB values of key k: ease in, ease out, tension, continuity, bias.
float Tcb(int k, int field) { return 0.0625f * static_cast<float>(1 + field) + static_cast<float>(k); }
void TcbPart(TypedRecords& r, int k) {
  for (int field = 0; field < 5; ++field) r.F32(Tcb(k, field));
}
// Works for any key type that has these five members, which lets the scalar, colour, vector and
// quaternion keys share it. Morph keys are compared by hand, since they store in and out values
// instead of the two eases and in another order.
template <class K>
void ExpectTcb(const K& key, int k) {
  EXPECT_EQ(key.easeIn, Tcb(k, 0));
  EXPECT_EQ(key.easeOut, Tcb(k, 1));
  EXPECT_EQ(key.tension, Tcb(k, 2));
  EXPECT_EQ(key.continuity, Tcb(k, 3));
  EXPECT_EQ(key.bias, Tcb(k, 4));
}

// Uses EXPECT and returns the pointer even when it is null, because a fatal ASSERT may only stand
// in a function that returns void. Callers therefore have to ASSERT the result before they use it.
template <class C>
C* Top(ObjectStream& stream) {
  C* object = ObjectCast<C>(stream.TopLevelAt(0));
  EXPECT_NE(object, nullptr);
  return object;
}

// The controller that the owner node (top-level 0) runs first.
template <class C>
C* FirstOfOwner(ObjectStream& stream) {
  // A null owner is passed on as a null controller, so a stream without a matching top-level
  // object is reported as a failure and does not crash the test program.
  Object* owner = stream.TopLevelAt(0);
  C* controller = owner ? ObjectCast<C>(owner->FirstController()) : nullptr;
  EXPECT_NE(controller, nullptr) << "no controller of the expected class";
  if (controller) {
    // Checks the other half of the mutual link: the owner names the controller, and the
    // controller's object link must have been resolved to that same owner.
    EXPECT_EQ(controller->GetObject(), owner);
  }
  return controller;
}

// The effect chain hangs on Spatial, not on Object, so the owner is cast first; a top-level object
// of another kind ends in the null result. As in FirstOfOwner, the link back to the owner is
// compared here for all effect rows, which then check only their parameters.
template <class E>
E* EffectOfOwner(ObjectStream& stream) {
  auto* owner = ObjectCast<Spatial>(stream.TopLevelAt(0));
  E* effect = owner ? ObjectCast<E>(owner->GetEffects()) : nullptr;
  EXPECT_NE(effect, nullptr) << "no effect of the expected class";
  if (effect) {
    EXPECT_EQ(effect->GetOwner(), owner);
  }
  return effect;
}

// Returns the keys only when their number is the expected one. A wrong count is reported and gives
// null, so the caller's ASSERT stops it before it reads a key index that does not exist.
const RawKeys* KeysOf(const KeyedVindController* c, int32_t count) {
  const RawKeys* keys = c ? c->GetRawKeys() : nullptr;
  EXPECT_NE(keys, nullptr);
  if (keys) {
    EXPECT_EQ(keys->Count(), count);
  }
  return keys && keys->Count() == count ? keys : nullptr;
}

// The two functions of a row are a pair: whatever number the first one types, the second one looks
// for in the member it belongs to. They are std::function because many rows capture values from
// the loop that builds them.
struct RecordRow {
  const char* name;
  std::function<void(TypedRecords&)> type;
  std::function<void(ObjectStream&)> check;
};

// --- the controllers ---

void AddControllerRows(std::vector<RecordRow>& rows) {
  // After the shared part come the value style, a byte that says whether keys follow, their count,
  // and then the keys. A hold key is just time and value, the same ScalarKey that the linear rows
  // read. A presence byte of 0 would end the record, as in the sub-track of the Euler row.
  rows.push_back({"FloatVindController, hold keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkFloatVindController", VindController::HOLD);
                    r.I32(FloatVindController::ANGLE).U8(1).I32(2);
                    r.F32s({0.5f, 1.25f}).F32s({2.0f, -3.5f});
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<FloatVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::HOLD);
                    EXPECT_EQ(c->GetValueStyle(), FloatVindController::ANGLE);
                    const RawKeys* keys = KeysOf(c, 2);
                    ASSERT_NE(keys, nullptr);
                    EXPECT_EQ(keys->Get<ScalarKey>(0).time, 0.5f);
                    EXPECT_EQ(keys->Get<ScalarKey>(0).value, 1.25f);
                    EXPECT_EQ(keys->Get<ScalarKey>(1).time, 2.0f);
                    EXPECT_EQ(keys->Get<ScalarKey>(1).value, -3.5f);
                  }});
  rows.push_back({"FloatVindController, TCB keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkFloatVindController", VindController::TCB);
                    r.I32(FloatVindController::ANGLE_STYLED).U8(1).I32(2);
                    // Key 0 is at time 0.5 with value 1.25 and key 1 at time 1.5 with value 0.25.
                    // The times rise and the values fall, so taking one for the other shows in
                    // both keys. The check repeats the same expressions.
                    for (int k = 0; k < 2; ++k) {
                      r.F32s({0.5f + k, 1.25f - k});
                      TcbPart(r, k);
                    }
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<FloatVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::TCB);
                    EXPECT_EQ(c->GetValueStyle(), FloatVindController::ANGLE_STYLED);
                    const RawKeys* keys = KeysOf(c, 2);
                    ASSERT_NE(keys, nullptr);
                    for (int k = 0; k < 2; ++k) {
                      const auto key = keys->Get<ScalarTcbKey>(k);
                      EXPECT_EQ(key.time, 0.5f + k);
                      EXPECT_EQ(key.value, 1.25f - k);
                      ExpectTcb(key, k);
                    }
                  }});
  rows.push_back({"FloatVindController, Bezier keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkFloatVindController", VindController::BEZIER);
                    r.I32(FloatVindController::PLAIN).U8(1).I32(1);
                    // The flags sit between the value and the handles, and the in handle comes
                    // before the out handle.
                    r.F32s({0.75f, 6.5f}).U32(kBezierStepOut);
                    // No two bytes of the reserved patterns are alike, so a read that starts a few
                    // bytes off, or takes the other handle, gives a visibly different word.
                    Handle(r, 0xA1A2A3A4u, 0.3f, -0.2f);
                    Handle(r, 0xB1B2B3B4u, 0.6f, 0.9f);
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<FloatVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::BEZIER);
                    EXPECT_EQ(c->GetValueStyle(), FloatVindController::PLAIN);
                    const RawKeys* keys = KeysOf(c, 1);
                    ASSERT_NE(keys, nullptr);
                    const auto key = keys->Get<ScalarBezierKey>(0);
                    EXPECT_EQ(key.time, 0.75f);
                    EXPECT_EQ(key.value, 6.5f);
                    EXPECT_EQ(key.flags, kBezierStepOut);
                    ExpectHandle(key.in, 0xA1A2A3A4u, 0.3f, -0.2f);
                    ExpectHandle(key.out, 0xB1B2B3B4u, 0.6f, 0.9f);
                  }});
  // The integer track stores its keys before its value style and labels.
  rows.push_back({"IntVindController, linear keys and labels",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkIntVindController", VindController::LINEAR);
                    // The keys of the integer track are stored as floats, here 0.25 to 3 and 1.75
                    // to 7, which is why the check reads them as ScalarKey just like those of the
                    // float track.
                    r.U8(1).I32(2).F32s({0.25f, 3.0f, 1.75f, 7.0f});
                    r.I32(IntVindController::NAMED).I32(2);
                    // Each label is an integer followed by its text. The texts differ in length
                    // from the numbers around them, so the second label is found only if the first
                    // one was read to its exact end.
                    r.I32(3).Text("three").I32(7).Text("seven");
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<IntVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::LINEAR);
                    EXPECT_EQ(c->GetValueStyle(), IntVindController::NAMED);
                    const RawKeys* keys = KeysOf(c, 2);
                    ASSERT_NE(keys, nullptr);
                    EXPECT_EQ(keys->Get<ScalarKey>(0).time, 0.25f);
                    EXPECT_EQ(keys->Get<ScalarKey>(0).value, 3.0f);
                    EXPECT_EQ(keys->Get<ScalarKey>(1).time, 1.75f);
                    EXPECT_EQ(keys->Get<ScalarKey>(1).value, 7.0f);
                    ASSERT_EQ(c->LabelCount(), 2);
                    EXPECT_EQ(c->GetLabelValue(0), 3);
                    EXPECT_STREQ(c->GetLabelName(0), "three");
                    EXPECT_EQ(c->GetLabelValue(1), 7);
                    EXPECT_STREQ(c->GetLabelName(1), "seven");
                  }});
  rows.push_back({"ColorRGBVindController, linear keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkColorRGBVindController", VindController::LINEAR);
                    // A colour key holds four components after its time, although the class is
                    // named for three. The fourth must be loaded too, or the record would be read
                    // four bytes short.
                    r.U8(1).I32(1).F32s({1.5f, 0.1f, 0.2f, 0.3f, 0.4f});
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<ColorRGBVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::LINEAR);
                    const RawKeys* keys = KeysOf(c, 1);
                    ASSERT_NE(keys, nullptr);
                    const auto key = keys->Get<ColorKey>(0);
                    EXPECT_EQ(key.time, 1.5f);
                    EXPECT_EQ(key.color[0], 0.1f);
                    EXPECT_EQ(key.color[1], 0.2f);
                    EXPECT_EQ(key.color[2], 0.3f);
                    EXPECT_EQ(key.color[3], 0.4f);
                  }});
  rows.push_back({"ColorRGBVindController, TCB keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkColorRGBVindController", VindController::TCB);
                    r.U8(1).I32(1).F32s({1.5f, 0.1f, 0.2f, 0.3f, 0.4f});
                    // Key number 3 gives values from 3.0625 to 3.3125, far from the time of 1.5
                    // and the colour components below 1, so a shift between the colour and the TCB
                    // fields cannot go unnoticed.
                    TcbPart(r, 3);
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<ColorRGBVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::TCB);
                    const RawKeys* keys = KeysOf(c, 1);
                    ASSERT_NE(keys, nullptr);
                    const auto key = keys->Get<ColorTcbKey>(0);
                    EXPECT_EQ(key.time, 1.5f);
                    // The first and last components mark both ends of the colour array; the linear
                    // row above compares all four, and the two in the middle are held here by the
                    // saved bytes.
                    EXPECT_EQ(key.color[0], 0.1f);
                    EXPECT_EQ(key.color[3], 0.4f);
                    ExpectTcb(key, 3);
                  }});
  rows.push_back({"ColorRGBVindController, Bezier keys",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkColorRGBVindController", VindController::BEZIER);
                    r.U8(1).I32(1).F32s({1.5f, 0.1f, 0.2f, 0.3f, 0.4f}).U32(kBezierStepIn);
                    // Four in handles, one per component, come first and the four out handles
                    // after them. Handle 5 has reserved word 0xC0000005, time 0.625 and value
                    // -2.5, and must arrive as out[1].
                    for (int h = 0; h < 8; ++h) Handle(r, 0xC0000000u + h, 0.125f * h, -0.5f * h);
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<ColorRGBVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::BEZIER);
                    const RawKeys* keys = KeysOf(c, 1);
                    ASSERT_NE(keys, nullptr);
                    const auto key = keys->Get<ColorBezierKey>(0);
                    EXPECT_EQ(key.time, 1.5f);
                    EXPECT_EQ(key.color[2], 0.3f);
                    EXPECT_EQ(key.flags, kBezierStepIn);
                    for (int h = 0; h < 4; ++h) {
                      ExpectHandle(key.in[h], 0xC0000000u + h, 0.125f * h, -0.5f * h);
                      ExpectHandle(key.out[h], 0xC0000004u + h, 0.125f * (h + 4), -0.5f * (h + 4));
                    }
                  }});
  // The vector records: time, 4 reserved bytes, the components.
  for (int n : {2, 3}) {
    // Both vector classes share the helpers below, and n decides how many components are typed and
    // compared. The helpers capture by copy because the rows run long after this loop and function
    // have ended, when n and type no longer exist.
    const char* type = n == 2 ? "OvkVector2VindController" : "OvkVector3VindController";
    // Key 0 has components 10, 10.5 and 11 and key 1 has 20, 20.5 and 21, so the ranges of the two
    // keys do not overlap and each component is unique.
    const auto value = [](int k, int i) { return 10.0f * static_cast<float>(k + 1) + static_cast<float>(i) * 0.5f; };
    // Types what all three key kinds start with. The reserved word contains the key number,
    // 0xD00D0001 for key 1, so mixing up two keys shows there as well.
    const auto head = [=](TypedRecords& r, int k) {
      r.F32(0.5f + k).U32(0xD00D0000u + k);
      for (int i = 0; i < n; ++i) r.F32(value(k, i));
    };
    // The parameter is generic because six key structs pass through here: linear, TCB and Bezier,
    // each with two or three components. They need nothing in common but the members time,
    // reserved and value.
    const auto expect_head = [=](const auto& key, int k) {
      EXPECT_EQ(key.time, 0.5f + k);
      EXPECT_EQ(key.reserved, 0xD00D0000u + k);
      for (int i = 0; i < n; ++i) EXPECT_EQ(key.value[i], value(k, i)) << "component " << i;
    };
    // Casts to the base class that owns the raw keys, so one checker can serve both vector
    // controllers without naming either of them.
    const auto controller = [](ObjectStream& s) -> const KeyedVindController* {
      Object* owner = s.TopLevelAt(0);
      auto* c = owner ? ObjectCast<KeyedVindController>(owner->FirstController()) : nullptr;
      EXPECT_NE(c, nullptr);
      return c;
    };
    // Returns the check for one key type. The size and the key type are run-time values here,
    // while Get needs the key struct at compile time, so the branches below translate one into the
    // other; the last two take what is neither TCB nor Bezier, which is the linear layout.
    const auto check = [=](int32_t key_type) {
      return [=](ObjectStream& s) {
        const KeyedVindController* c = controller(s);
        ASSERT_NE(c, nullptr);
        ExpectVindPart(*c, key_type);
        const RawKeys* keys = KeysOf(c, 2);
        ASSERT_NE(keys, nullptr);
        for (int k = 0; k < 2; ++k) {
          if (n == 2 && key_type == VindController::TCB) {
            expect_head(keys->Get<VectorTcbKey<2>>(k), k);
            ExpectTcb(keys->Get<VectorTcbKey<2>>(k), k);
          } else if (n == 3 && key_type == VindController::TCB) {
            expect_head(keys->Get<VectorTcbKey<3>>(k), k);
            ExpectTcb(keys->Get<VectorTcbKey<3>>(k), k);
          } else if (key_type == VindController::BEZIER) {
            const auto expect_bezier = [&](const auto& key) {
              expect_head(key, k);
              // The flags differ per key, 0x10 and 0x11, so a reader that repeats the first key's
              // flags fails on the second.
              EXPECT_EQ(key.flags, 0x10u + k);
              for (int i = 0; i < n; ++i) {
                // For key 1 and component 2 the in handle is 0xE0000012 with time 0.5 and value 2,
                // and the out handle 0xF0000012 with time 0.75 and value -3. The factor 16 keeps
                // the reserved words of different keys apart, because a key has at most three
                // components.
                ExpectHandle(key.in[i], 0xE0000000u + 16 * k + i, 0.25f * i, 1.0f + k);
                ExpectHandle(key.out[i], 0xF0000000u + 16 * k + i, 0.75f, -1.0f - i);
              }
            };
            if (n == 2) expect_bezier(keys->Get<VectorBezierKey<2>>(k));
            else expect_bezier(keys->Get<VectorBezierKey<3>>(k));
          } else if (n == 2) {
            expect_head(keys->Get<VectorKey<2>>(k), k);
          } else {
            expect_head(keys->Get<VectorKey<3>>(k), k);
          }
        }
      };
    };
    // The key type passed to the checker must be the one typed into the record: it is compared
    // with the loaded controller and also picks the struct used to read the keys.
    rows.push_back({n == 2 ? "Vector2VindController, linear keys" : "Vector3VindController, linear keys",
                    [=](TypedRecords& r) {
                      VindRecord(r, type, VindController::LINEAR);
                      r.U8(1).I32(2);
                      for (int k = 0; k < 2; ++k) head(r, k);
                    },
                    check(VindController::LINEAR)});
    rows.push_back({n == 2 ? "Vector2VindController, TCB keys" : "Vector3VindController, TCB keys",
                    [=](TypedRecords& r) {
                      VindRecord(r, type, VindController::TCB);
                      r.U8(1).I32(2);
                      for (int k = 0; k < 2; ++k) {
                        head(r, k);
                        TcbPart(r, k);
                      }
                    },
                    check(VindController::TCB)});
    rows.push_back({n == 2 ? "Vector2VindController, Bezier keys" : "Vector3VindController, Bezier keys",
                    [=](TypedRecords& r) {
                      VindRecord(r, type, VindController::BEZIER);
                      r.U8(1).I32(2);
                      for (int k = 0; k < 2; ++k) {
                        head(r, k);
                        r.U32(0x10u + k);
                        // All in handles are written before the first out handle. They are not
                        // paired per component, so one loop over both kinds would type a different
                        // layout.
                        for (int i = 0; i < n; ++i) Handle(r, 0xE0000000u + 16 * k + i, 0.25f * i, 1.0f + k);
                        for (int i = 0; i < n; ++i) Handle(r, 0xF0000000u + 16 * k + i, 0.75f, -1.0f - i);
                      }
                    },
                    check(VindController::BEZIER)});
  }
  // A compound controller: its one sub-track (a float track without keys)
  // follows it in the stream.
  rows.push_back({"EulerVindController with a sub-track",
                  [](TypedRecords& r) {
                    // The list gives the compound one sub-track link to record 3. The order of
                    // axes is a single byte, and the three angles after it are stored as floats in
                    // x, y, z order.
                    VindRecord(r, "OvkEulerVindController", VindController::LINEAR, {3});
                    r.U8(4).F32s({0.5f, -1.25f, 2.0f});
                    r.Record("OvkFloatVindController", 3, "x");
                    // Typed by hand because the sub-track differs from ControllerPart in every
                    // setting: it is driven by record 2, the compound, and uses WRAP, another time
                    // range and PREPROCESS. A loader that copied the parent's settings would not
                    // save these bytes back.
                    r.I32(Controller::WRAP).F32s({1, 2, 0.5f, 3}).I32(Controller::PREPROCESS).Link(2).Link(0);
                    r.I32(VindController::HOLD).I32(1).I32(0).U8(0).I32(CompoundVindController::X_PARAMETER).I32(0);
                    // The byte 0 says that there are no keys, and no count follows it. The check
                    // expects a null key pointer for this, not an empty list.
                    r.I32(FloatVindController::PLAIN).U8(0);
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<EulerVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::LINEAR);
                    EXPECT_EQ(c->axisOrder, 4);
                    EXPECT_EQ(c->angleX, 0.5f);
                    EXPECT_EQ(c->angleY, -1.25f);
                    EXPECT_EQ(c->angleZ, 2.0f);
                    ASSERT_EQ(c->SubTrackCount(), 1);
                    auto* x = ObjectCast<FloatVindController>(c->GetSubTrack(0));
                    ASSERT_NE(x, nullptr);
                    EXPECT_EQ(x->GetObject(), c);
                    // The parameter ID tells which angle of the compound the track belongs to, so
                    // it has to survive the load for the sub-track to be found as the x track.
                    EXPECT_EQ(x->GetParamID(), CompoundVindController::X_PARAMETER);
                    EXPECT_EQ(x->GetRawKeys(), nullptr);
                  }});
  rows.push_back({"IVector3VindController",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkIVector3VindController", VindController::TCB);
                    // The components are integers of clearly different size, and the negative one
                    // shows that the sign is kept.
                    r.I32s({-7, 8, 900});
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<IVector3VindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::TCB);
                    EXPECT_EQ(c->SubTrackCount(), 0);
                    EXPECT_EQ(c->x, -7);
                    EXPECT_EQ(c->y, 8);
                    EXPECT_EQ(c->z, 900);
                  }});
  rows.push_back({"QuaternionVindController",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkQuaternionVindController", VindController::TCB);
                    r.U8(1).I32(2);
                    for (int k = 0; k < 2; ++k) {
                      // Key 1 has time 1.25, then w 0.5, x -1.5, y 0.25 and z 0.125, and 2 spins,
                      // with w stored ahead of x, y and z. Neither quaternion has length 1, and
                      // the check expects them as typed, so the loader must not normalize raw
                      // keys.
                      r.F32(0.25f + k).F32s({0.5f, -0.5f - k, 0.25f, 0.125f * k}).I32(3 - k);
                      TcbPart(r, k);
                    }
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<QuaternionVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::TCB);
                    const RawKeys* keys = KeysOf(c, 2);
                    ASSERT_NE(keys, nullptr);
                    for (int k = 0; k < 2; ++k) {
                      const auto key = keys->Get<QuatRawKey>(k);
                      EXPECT_EQ(key.time, 0.25f + k);
                      EXPECT_EQ(key.w, 0.5f);
                      EXPECT_EQ(key.x, -0.5f - k);
                      EXPECT_EQ(key.y, 0.25f);
                      EXPECT_EQ(key.z, 0.125f * k);
                      EXPECT_EQ(key.spins, 3 - k);
                      ExpectTcb(key, k);
                    }
                  }});
  // Morph keys store their seven floats before their time; the targets
  // follow the controller.
  rows.push_back({"MorphVindController with two targets",
                  [](TypedRecords& r) {
                    VindRecord(r, "OvkMorphVindController", VindController::TCB);
                    r.U8(1).I32(2);
                    for (int k = 0; k < 2; ++k) {
                      // The order is tension, continuity, bias, in a, in b, out a, out b. Values
                      // such as 0.1 are not exact in binary, but the check computes them with the
                      // same expression and so gets the same float.
                      r.F32s({0.1f + k, 0.2f + k, 0.3f + k, 0.4f + k, 0.5f + k, 0.6f + k, 0.7f + k});
                      // The time is followed by the number of weights and the weights themselves:
                      // 1 and 0.25 for key 0, 0 and 1.25 for key 1. Each key carries its own
                      // count, which here equals the number of targets.
                      r.F32(1.5f + k).U32(2).F32s({1.0f - k, 0.25f + k});
                    }
                    // The target list comes after the keys: a count and one link per target.
                    r.I32(2).Link(3).Link(4);
                    r.Record("OvkSmartVector3fDataContainer", 3).I32(1).F32s({1, 2, 3});
                    r.Record("OvkSmartVector3fDataContainer", 4).I32(1).F32s({4, 5, 6});
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<MorphVindController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectVindPart(*c, VindController::TCB);
                    ASSERT_NE(c->GetRawKeys(), nullptr);
                    ASSERT_EQ(c->GetRawKeys()->size(), 2u);
                    for (int k = 0; k < 2; ++k) {
                      const MorphRawKey& key = (*c->GetRawKeys())[static_cast<size_t>(k)];
                      EXPECT_EQ(key.tension, 0.1f + k);
                      EXPECT_EQ(key.continuity, 0.2f + k);
                      EXPECT_EQ(key.bias, 0.3f + k);
                      EXPECT_EQ(key.inA, 0.4f + k);
                      EXPECT_EQ(key.inB, 0.5f + k);
                      EXPECT_EQ(key.outA, 0.6f + k);
                      EXPECT_EQ(key.outB, 0.7f + k);
                      EXPECT_EQ(key.time, 1.5f + k);
                      EXPECT_EQ(key.weights, (std::vector<float>{1.0f - k, 0.25f + k}));
                    }
                    ASSERT_EQ(c->Targets().size(), 2u);
                    ASSERT_TRUE(c->Targets()[1]);
                    // The second target is the one compared, since its vertex (4, 5, 6) also
                    // proves that the two links were not exchanged.
                    EXPECT_EQ((*c->Targets()[1])[0], Vector3f(4, 5, 6));
                  }});
  rows.push_back({"KeyframeController, shared times",
                  [](TypedRecords& r) {
                    r.TopLevel();
                    OwnerNode(r, 1, 2);
                    r.Record("OvkKeyframeController", 2, "keys", 14);
                    ControllerPart(r, 1);
                    // With the flag set there is one quantity and one list of times, and the three
                    // groups of keys follow without counts of their own. A reader has to take all
                    // their lengths from this 2.
                    r.U8(1).I32(2).F32s({0.5f, 1.5f});         // shared flag, quantity, times
                    r.F32s({1, 2, 3, 4, 5, 6});                 // translations
                    r.F32s({0.5f, 0.5f, -0.5f, 0.5f, 0, 0, 0.6f, 0.8f});  // rotations
                    r.F32s({2, 3});                             // scales
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<KeyframeController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectControllerPart(*c);
                    // The single stored quantity must show up in all four members, so code that
                    // looks at just one kind of key finds its count without knowing about the
                    // sharing.
                    EXPECT_EQ(c->sharedQuantity, 2);
                    EXPECT_EQ(c->translateQuantity, 2);
                    EXPECT_EQ(c->rotateQuantity, 2);
                    EXPECT_EQ(c->scaleQuantity, 2);
                    EXPECT_EQ(c->sharedTimes, (std::vector<float>{0.5f, 1.5f}));
                    EXPECT_EQ(c->translateKeys, (std::vector<Vector3f>{{1, 2, 3}, {4, 5, 6}}));
                    EXPECT_EQ(c->rotateKeys, (std::vector<Quaternion>{{0.5f, 0.5f, -0.5f, 0.5f}, {0, 0, 0.6f, 0.8f}}));
                    EXPECT_EQ(c->scaleKeys, (std::vector<float>{2, 3}));
                  }});
  rows.push_back({"KeyframeController, separate times",
                  [](TypedRecords& r) {
                    r.TopLevel();
                    OwnerNode(r, 1, 2);
                    r.Record("OvkKeyframeController", 2, "keys", 14);
                    ControllerPart(r, 1);
                    // With the flag clear each kind brings its own quantity, times and keys. The
                    // quantities 2, 1 and 3 all differ, so using the count of one kind for another
                    // would shift everything read after it.
                    r.U8(0);
                    r.I32(2).F32s({0.25f, 0.75f}).F32s({1, 2, 3, 4, 5, 6});  // translations: times, keys
                    r.I32(1).F32s({1.25f}).F32s({0, 0.6f, 0, 0.8f});          // rotations
                    r.I32(3).F32s({0.5f, 1, 2}).F32s({4, 5, 6.5f});            // scales
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<KeyframeController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectControllerPart(*c);
                    // A shared quantity of 0 is how the loaded controller shows that the separate
                    // time lists are in use.
                    EXPECT_EQ(c->sharedQuantity, 0);
                    EXPECT_EQ(c->translateQuantity, 2);
                    EXPECT_EQ(c->translateTimes, (std::vector<float>{0.25f, 0.75f}));
                    EXPECT_EQ(c->translateKeys, (std::vector<Vector3f>{{1, 2, 3}, {4, 5, 6}}));
                    EXPECT_EQ(c->rotateQuantity, 1);
                    EXPECT_EQ(c->rotateTimes, (std::vector<float>{1.25f}));
                    EXPECT_EQ(c->rotateKeys, (std::vector<Quaternion>{{0, 0.6f, 0, 0.8f}}));
                    EXPECT_EQ(c->scaleQuantity, 3);
                    EXPECT_EQ(c->scaleTimes, (std::vector<float>{0.5f, 1, 2}));
                    EXPECT_EQ(c->scaleKeys, (std::vector<float>{4, 5, 6.5f}));
                  }});
  // Collected in the order owner, controller, joint, the joint's node (the
  // owner's child), goal.
  rows.push_back({"IKController with a joint and a goal",
                  [](TypedRecords& r) {
                    r.TopLevel();
                    // The child link to record 4 makes the arm a child of the owner. Three links
                    // name that node in all, from the owner, the joint and the goal, yet it has
                    // only one record.
                    OwnerNode(r, 1, 2, 0, {4});
                    r.Record("OvkIKController", 2, "ik", 15);
                    ControllerPart(r, 1);
                    // One joint, one goal, seven iterations and the solving order, then the joint
                    // link and the goal link. Both lists depend on the counts at the front to know
                    // where they end.
                    r.I32s({1, 1, 7, IKController::ROOT_TO_END}).Link(3).Link(5);
                    r.Record("OvkIKJoint", 3, "joint", 16);
                    // The translation limits: three allow bytes, then the minimum, maximum and
                    // damping vectors. The rotation block after it has the same shape but other
                    // flags, 0, 1, 1 against 1, 0, 1, so the two blocks cannot stand in for each
                    // other.
                    r.U8(1).U8(0).U8(1).F32s({-1, -2, -3, 4, 5, 6, 0.5f, 0.25f, 0.125f});
                    r.U8(0).U8(1).U8(1).F32s({-0.1f, -0.2f, -0.3f, 0.4f, 0.5f, 0.6f, 0.9f, 0.8f, 0.7f});
                    r.Link(4);
                    r.Record("OvkNode", 4, "arm");
                    SpatialPart(r);
                    NodePart(r, 1, {});
                    // The goal is its weight, its target and its effector, in this order. The
                    // target is the arm and the effector the owner, so exchanging the links would
                    // fail both pointer checks below.
                    r.Record("OvkIKGoal", 5, "goal", 17).F32(2.5f).Link(4).Link(1);
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<IKController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectControllerPart(*c);
                    EXPECT_EQ(c->iterations, 7);
                    EXPECT_EQ(c->order, IKController::ROOT_TO_END);
                    ASSERT_EQ(c->JointCount(), 1);
                    ASSERT_EQ(c->GoalCount(), 1);
                    IKJoint* j = c->GetJoint(0);
                    ASSERT_NE(j, nullptr);
                    ASSERT_NE(j->object, nullptr);
                    EXPECT_STREQ(j->object->GetName(), "arm");
                    EXPECT_TRUE(j->allowTranslation[0]);
                    EXPECT_FALSE(j->allowTranslation[1]);
                    EXPECT_TRUE(j->allowTranslation[2]);
                    EXPECT_EQ(j->minTranslation, Vector3f(-1, -2, -3));
                    EXPECT_EQ(j->maxTranslation, Vector3f(4, 5, 6));
                    EXPECT_EQ(j->dampTranslation, Vector3f(0.5f, 0.25f, 0.125f));
                    EXPECT_FALSE(j->allowRotation[0]);
                    EXPECT_TRUE(j->allowRotation[1]);
                    EXPECT_TRUE(j->allowRotation[2]);
                    EXPECT_EQ(j->minRotation, Vector3f(-0.1f, -0.2f, -0.3f));
                    EXPECT_EQ(j->maxRotation, Vector3f(0.4f, 0.5f, 0.6f));
                    EXPECT_EQ(j->dampRotation, Vector3f(0.9f, 0.8f, 0.7f));
                    IKGoal* g = c->GetGoal(0);
                    ASSERT_NE(g, nullptr);
                    EXPECT_EQ(g->weight, 2.5f);
                    // Compares pointers, not names: joint and goal must end up sharing one node
                    // object, not two equal copies of it.
                    EXPECT_EQ(g->target, j->object);
                    EXPECT_EQ(g->effector, s.TopLevelAt(0));
                  }});
  rows.push_back({"SkinController with two bones",
                  [](TypedRecords& r) {
                    r.TopLevel();
                    OwnerNode(r, 1, 2);
                    r.Record("OvkSkinController", 2, "skin", 18);
                    ControllerPart(r, 1);
                    // All bone links come first, then one influence count per bone, and only then
                    // the influence records, bone after bone. With counts 1 and 2 the record of
                    // vertex 5 belongs to bone 0 and those of vertices 6 and 7 to bone 1.
                    r.I32(2).Link(3).Link(4).I32s({1, 2});
                    r.I32(5).F32s({0.75f, 1, 2, 3});
                    r.I32(6).F32s({0.25f, 4, 5, 6});
                    r.I32(7).F32s({0.5f, -1, -2, -3});
                    // The bones are no children of the owner; the controller's links are what
                    // brings them into the stream, so their records follow the skin's.
                    for (uint32_t bone : {3u, 4u}) {
                      r.Record("OvkNode", bone, bone == 3 ? "upper" : "lower");
                      SpatialPart(r);
                      NodePart(r, 1, {});
                    }
                  },
                  [](ObjectStream& s) {
                    auto* c = FirstOfOwner<SkinController>(s);
                    ASSERT_NE(c, nullptr);
                    ExpectControllerPart(*c);
                    ASSERT_EQ(c->BoneCount(), 2);
                    ASSERT_NE(c->GetBone(1), nullptr);
                    EXPECT_STREQ(c->GetBone(1)->GetName(), "lower");
                    ASSERT_EQ(c->GetInfluences(0).size(), 1u);
                    ASSERT_EQ(c->GetInfluences(1).size(), 2u);
                    const SkinInfluence& a = c->GetInfluences(0)[0];
                    EXPECT_EQ(a.vertex, 5);
                    EXPECT_EQ(a.weight, 0.75f);
                    EXPECT_EQ(a.offset, Vector3f(1, 2, 3));
                    // This is the last of the three stored records. It lands at bone 1, index 1,
                    // only if the count of bone 0 moved the reader on by exactly one record.
                    const SkinInfluence& b = c->GetInfluences(1)[1];
                    EXPECT_EQ(b.vertex, 7);
                    EXPECT_EQ(b.weight, 0.5f);
                    EXPECT_EQ(b.offset, Vector3f(-1, -2, -3));
                  }});
  // The point sets stored first, their controller and vertices after them.
  const auto motion_part = [](TypedRecords& r) {
    // The system's linear and angular speeds come first, then its linear axis and its angular
    // axis, then the point count of 2 that sizes the four per-point arrays below. The axes have
    // length 1.
    ControllerPart(r, 1);
    r.F32s({1.5f, -2.5f, 0.6f, 0.8f, 0, 1, 0, 0}).I32(2);
    r.F32s({3, 4}).F32s({5, 6});                         // per-point speeds: linear, angular
    r.F32s({1, 0, 0, 0, 1, 0}).F32s({0, 0, 1, 0.6f, 0, 0.8f});  // per-point axes: linear, angular
  };
  // The two controller classes share these fields, so one generic check serves both. Comparing
  // whole vectors also checks that each array has exactly two entries.
  const auto expect_motion = [](const auto& c) {
    ExpectControllerPart(c);
    EXPECT_EQ(c.systemLinearSpeed, 1.5f);
    EXPECT_EQ(c.systemAngularSpeed, -2.5f);
    EXPECT_EQ(c.systemLinearAxis, Vector3f(0.6f, 0.8f, 0));
    EXPECT_EQ(c.systemAngularAxis, Vector3f(1, 0, 0));
    EXPECT_EQ(c.pointLinearSpeeds, (std::vector<float>{3, 4}));
    EXPECT_EQ(c.pointAngularSpeeds, (std::vector<float>{5, 6}));
    EXPECT_EQ(c.pointLinearAxes, (std::vector<Vector3f>{{1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(c.pointAngularAxes, (std::vector<Vector3f>{{0, 0, 1}, {0.6f, 0, 0.8f}}));
  };
  rows.push_back({"PointController on two points",
                  [=](TypedRecords& r) {
                    r.TopLevel().Record("OvkPolypoint", 1, "points", 19, 0, 2);
                    // Two vertices, held in container 3. Their number equals the point count in
                    // the controller's own record, so there is one speed and one axis for each
                    // point.
                    GeometryPart(r, 2, 3, 0);
                    r.I32(2);
                    r.Record("OvkPointController", 2, "move", 20);
                    motion_part(r);
                    r.Record("OvkSmartVector3fDataContainer", 3).I32(2).F32s({1, 2, 3, 4, 5, 6});
                  },
                  [=](ObjectStream& s) {
                    auto* c = FirstOfOwner<PointController>(s);
                    ASSERT_NE(c, nullptr);
                    expect_motion(*c);
                  }});
  rows.push_back({"ParticleController on two particles",
                  [=](TypedRecords& r) {
                    r.TopLevel().Record("OvkParticles", 1, "sparks", 21, 0, 2);
                    GeometryPart(r, 2, 3, 0);
                    // The check looks at the controller alone, so these fields of the particles
                    // are held by the saved bytes.
                    r.I32(2).F32(1.5f).Bool(false).F32s({0.5f, 0.75f}).Bool(false).Bool(false).Bool(false).Bool(false);
                    r.Record("OvkParticleController", 2, "grow", 22);
                    motion_part(r);
                    // The size change of the whole system and then one per point. No count stands
                    // before the two values; they use the one typed by motion_part.
                    r.F32(0.125f).F32s({0.25f, -0.25f});
                    r.Record("OvkSmartVector3fDataContainer", 3).I32(2).F32s({1, 2, 3, 4, 5, 6});
                  },
                  [=](ObjectStream& s) {
                    auto* c = FirstOfOwner<ParticleController>(s);
                    ASSERT_NE(c, nullptr);
                    expect_motion(*c);
                    EXPECT_EQ(c->systemSizeChange, 0.125f);
                    EXPECT_EQ(c->pointSizeChanges, (std::vector<float>{0.25f, -0.25f}));
                  }});
}

// --- the effects ---

void AddEffectRows(std::vector<RecordRow>& rows) {
  rows.push_back({"EffectModel chained to a second one",
                  [](TypedRecords& r) {
                    // Both effects name the owner, but the owner links only the first one. The
                    // second is reached through the first one's next link, and its own next link
                    // of 0 ends the chain.
                    EffectRecord(r, "OvkEffectModel", 3);
                    r.Record("OvkEffectModel", 3, "second").Link(1).Link(0);
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectModel>(s);
                    ASSERT_NE(e, nullptr);
                    auto* second = ObjectCast<EffectModel>(e->GetNext());
                    ASSERT_NE(second, nullptr);
                    EXPECT_STREQ(second->GetName(), "second");
                    EXPECT_EQ(second->GetOwner(), e->GetOwner());
                  }});
  rows.push_back({"EffectBillboard",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectBillboard");
                    r.F32s({2.5f, 3.5f, 45});
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectBillboard>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->sizeX, 2.5f);
                    EXPECT_EQ(e->sizeY, 3.5f);
                    EXPECT_EQ(e->angle, 45.0f);
                  }});
  rows.push_back({"EffectMetaballs with eight balls",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectMetaballs");
                    // Float grid sizes, integer maximum resolutions, a flag byte and the current
                    // resolutions, then iso level, time shift and time scale. The two resolution
                    // triples are 8, 9, 10 and 5, 6, 7, so one cannot be read as the other.
                    r.F32s({10, 20, 30}).I32s({8, 9, 10}).U8(1).I32s({5, 6, 7}).F32s({0.75f, 0.5f, 2});
                    for (int b = 0; b < 8; ++b) {
                      const float f = static_cast<float>(b);
                      // Balls 0, 3 and 6 store 1 as their enabled value and the others 2 + b, so
                      // ball 1 stores 3. The check wants that 3 back: the field has to be kept as
                      // a number, since turning it into a yes or no would change the saved bytes.
                      r.I32(b % 3 == 0 ? 1 : 2 + b).F32s({1 + f, f + 0.25f, f + 0.5f, f + 0.1f, f - 0.2f, 2 * f + 0.3f});
                    }
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectMetaballs>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->gridSizeX, 10.0f);
                    EXPECT_EQ(e->gridSizeY, 20.0f);
                    EXPECT_EQ(e->gridSizeZ, 30.0f);
                    EXPECT_EQ(e->maxResolutionX, 8);
                    EXPECT_EQ(e->maxResolutionY, 9);
                    EXPECT_EQ(e->maxResolutionZ, 10);
                    EXPECT_EQ(e->showGridPoints, 1);
                    EXPECT_EQ(e->resolutionX, 5);
                    EXPECT_EQ(e->resolutionY, 6);
                    EXPECT_EQ(e->resolutionZ, 7);
                    EXPECT_EQ(e->isoLevel, 0.75f);
                    EXPECT_EQ(e->timeShift, 0.5f);
                    EXPECT_EQ(e->timeScale, 2.0f);
                    for (int b = 0; b < 8; ++b) {
                      SCOPED_TRACE(b);
                      const float f = static_cast<float>(b);
                      const EffectMetaballs::Ball& ball = e->balls[b];
                      EXPECT_EQ(ball.enabled, b % 3 == 0 ? 1 : 2 + b);
                      EXPECT_EQ(ball.radius, 1 + f);
                      EXPECT_EQ(ball.spare1, f + 0.25f);
                      EXPECT_EQ(ball.spare2, f + 0.5f);
                      EXPECT_EQ(ball.center[0], f + 0.1f);
                      EXPECT_EQ(ball.center[1], f - 0.2f);
                      EXPECT_EQ(ball.center[2], 2 * f + 0.3f);
                    }
                  }});
  rows.push_back({"EffectSpikes",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectSpikes");
                    // Three groups with the same layout, two sizes and two flip bytes each. The
                    // flips alternate, 1 0, then 0 1, then 1 0, because a byte that can only be
                    // tested as 0 or 1 needs an unlike neighbour to reveal a swap. The angle and
                    // the normal flag close the record.
                    r.F32s({1.5f, 2.5f}).U8(1).U8(0).F32s({3.5f, 4.5f}).U8(0).U8(1);
                    r.F32s({5.5f, 6.5f}).U8(1).U8(0).F32(30).U8(1);
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectSpikes>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->aSizeX, 1.5f);
                    EXPECT_EQ(e->aSizeY, 2.5f);
                    EXPECT_EQ(e->aFlipX, 1);
                    EXPECT_EQ(e->aFlipY, 0);
                    EXPECT_EQ(e->bSizeX, 3.5f);
                    EXPECT_EQ(e->bSizeY, 4.5f);
                    EXPECT_EQ(e->bFlipX, 0);
                    EXPECT_EQ(e->bFlipY, 1);
                    EXPECT_EQ(e->cSizeX, 5.5f);
                    EXPECT_EQ(e->cSizeY, 6.5f);
                    EXPECT_EQ(e->cFlipX, 1);
                    EXPECT_EQ(e->cFlipY, 0);
                    EXPECT_EQ(e->angle, 30.0f);
                    EXPECT_EQ(e->smoothNormals, 1);
                  }});
  rows.push_back({"EffectBillboardWithTrail",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectBillboardWithTrail");
                    // Integers and floats alternate here: the source, seven floats from the sizes
                    // to the line width, the segments, the duration and the path kind. Since both
                    // types take four bytes, a wrong order would not change the length of the
                    // record, only the values.
                    r.I32(1).F32s({2.5f, 3.5f, 15, 0.1f, 0.2f, 0.3f, 2}).I32(7).F32(0.5f).I32(3);
                    r.F32s({0.25f, 1.75f, 12});
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectBillboardWithTrail>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->source, 1);
                    EXPECT_EQ(e->sizeX, 2.5f);
                    EXPECT_EQ(e->sizeY, 3.5f);
                    EXPECT_EQ(e->angle, 15.0f);
                    EXPECT_EQ(e->color, ColorRGB(0.1f, 0.2f, 0.3f));
                    EXPECT_EQ(e->lineWidth, 2.0f);
                    EXPECT_EQ(e->trailSegments, 7);
                    EXPECT_EQ(e->trailDuration, 0.5f);
                    EXPECT_EQ(e->pathKind, 3);
                    EXPECT_EQ(e->pathPhase, 0.25f);
                    EXPECT_EQ(e->pathSpeed, 1.75f);
                    EXPECT_EQ(e->pathRadius, 12.0f);
                  }});
  rows.push_back({"EffectStream",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectStream");
                    // The flare count and the thread count are integers on either side of five
                    // floats. The last four floats of the record are the colour and the alpha,
                    // which are loaded into two separate members.
                    r.I32(40).F32s({12.5f, 3, 4, 80, 6}).I32(5);
                    r.F32s({10, 1.5f, 0.25f, 0.5f, 0.75f, 1.25f, 0.2f, 0.4f, 0.6f, 0.8f});
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectStream>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->flares, 40);
                    EXPECT_EQ(e->speed, 12.5f);
                    EXPECT_EQ(e->sizeX, 3.0f);
                    EXPECT_EQ(e->sizeY, 4.0f);
                    EXPECT_EQ(e->length, 80.0f);
                    EXPECT_EQ(e->radius, 6.0f);
                    EXPECT_EQ(e->threads, 5);
                    EXPECT_EQ(e->angle, 10.0f);
                    EXPECT_EQ(e->timeScale, 1.5f);
                    EXPECT_EQ(e->timeShift, 0.25f);
                    EXPECT_EQ(e->widthScale, 0.5f);
                    EXPECT_EQ(e->heightScale, 0.75f);
                    EXPECT_EQ(e->spreadScale, 1.25f);
                    EXPECT_EQ(e->color, ColorRGB(0.2f, 0.4f, 0.6f));
                    EXPECT_EQ(e->alpha, 0.8f);
                  }});
  // The two curve effects share all their fields, and the morph one adds a single float at its
  // end. One row builder types both, and the shared members are read through their common base
  // class.
  for (const bool morph : {false, true}) {
    rows.push_back({morph ? "EffectTCBCurveMorph" : "EffectTCBCurveField",
                    [=](TypedRecords& r) {
                      EffectRecord(r, morph ? "OvkEffectTCBCurveMorph" : "OvkEffectTCBCurveField");
                      r.I32s({2, 12, 5}).F32s({10, 20, 30, 0.1f, -0.2f, 0.3f}).I32s({77, 33});
                      r.F32s({0.125f, 0.875f, 2.5f});
                      if (morph) r.F32(1.5f);
                    },
                    [=](ObjectStream& s) {
                      auto* e = EffectOfOwner<TCBCurveEffect>(s);
                      ASSERT_NE(e, nullptr);
                      EXPECT_EQ(e->layout, 2);
                      EXPECT_EQ(e->curveCount, 12);
                      EXPECT_EQ(e->segments, 5);
                      EXPECT_EQ(e->boxSizeX, 10.0f);
                      EXPECT_EQ(e->boxSizeY, 20.0f);
                      EXPECT_EQ(e->boxSizeZ, 30.0f);
                      EXPECT_EQ(e->tension, 0.1f);
                      EXPECT_EQ(e->continuity, -0.2f);
                      EXPECT_EQ(e->bias, 0.3f);
                      EXPECT_EQ(e->seed, 77);
                      EXPECT_EQ(e->samples, 33);
                      EXPECT_EQ(e->sampleStart, 0.125f);
                      EXPECT_EQ(e->sampleEnd, 0.875f);
                      EXPECT_EQ(e->lineWidth, 2.5f);
                      if (morph) {
                        // The extra float is a member of the derived class, hence the second cast,
                        // which also confirms that the class named in the record was the one
                        // created.
                        auto* m = ObjectCast<EffectTCBCurveMorph>(e);
                        ASSERT_NE(m, nullptr);
                        EXPECT_EQ(m->morph, 1.5f);
                      }
                    }});
  }
  rows.push_back({"EffectTexDisplacement",
                  [](TypedRecords& r) {
                    EffectRecord(r, "OvkEffectTexDisplacement");
                    // The grid size is stored as floats and its columns and rows as integers. The
                    // colour scale comes before the key flag and the key colour after it, so the
                    // two colours are told apart by their place around that byte.
                    r.F32s({32, 48}).I32s({16, 12}).F32s({-2, 7, 0.5f, 0.6f, 0.7f}).U8(1);
                    r.F32s({0.1f, 0.9f, 0.3f}).I32(EffectTexDisplacement::SUNK_ONLY);
                  },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectTexDisplacement>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->gridWidth, 32.0f);
                    EXPECT_EQ(e->gridHeight, 48.0f);
                    EXPECT_EQ(e->columns, 16);
                    EXPECT_EQ(e->rows, 12);
                    EXPECT_EQ(e->heightOffset, -2.0f);
                    EXPECT_EQ(e->heightScale, 7.0f);
                    EXPECT_EQ(e->colorScale, ColorRGB(0.5f, 0.6f, 0.7f));
                    EXPECT_EQ(e->keyEnabled, 1);
                    EXPECT_EQ(e->keyColor, ColorRGB(0.1f, 0.9f, 0.3f));
                    EXPECT_EQ(e->sideMode, EffectTexDisplacement::SUNK_ONLY);
                  }});
  // Only the two links are stored; the parameters start at their defaults.
  rows.push_back({"EffectTexTransformer",
                  [](TypedRecords& r) { EffectRecord(r, "OvkEffectTexTransformer"); },
                  [](ObjectStream& s) {
                    auto* e = EffectOfOwner<EffectTexTransformer>(s);
                    ASSERT_NE(e, nullptr);
                    EXPECT_EQ(e->scaleX, 1.0f);
                    EXPECT_EQ(e->translateZ, 0.0f);
                  }});
}

// --- the surfaces ---

// A patch record: degree, index quantity, the indices (10, 11, ...), then
// the cylinder level when there is one.
void PatchRecord(TypedRecords& r, const char* type, int32_t degree, int32_t count, int32_t cylinder_level = -1) {
  r.TopLevel().Record(type, 1, "patch", 23).I32(degree).I32(count);
  // Index i is 10 + 3i, so nine indices run 10, 13, 16 and so on up to 34. No value equals its own
  // position, which rules out a patch that was filled with a default numbering. ExpectPatch uses
  // the same formula.
  for (int32_t i = 0; i < count; ++i) r.I32(10 + 3 * i);
  // A level of -1 means that the class has no such field and nothing is written. Level 0 would
  // still be typed, as the test is for zero or more.
  if (cylinder_level >= 0) r.I32(cylinder_level);
}

// Works through the common base class of all patches. The count is asserted before the loop, so a
// patch with fewer indices is reported and its index array is never read past the end.
void ExpectPatch(ObjectStream& s, int32_t degree, int32_t count) {
  auto* p = Top<BezierPatch>(s);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetDegree(), degree);
  ASSERT_EQ(p->GetIndexQuantity(), count);
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(p->GetIndices()[i], 10 + 3 * i) << "index " << i;
}

// A BSP node's own part: three slots, the plane.
void BspPart(TypedRecords& r, std::initializer_list<uint32_t> slots = {0, 0, 0}) {
  // An empty slot is still typed, as link 0: the three slots have to be present in every BSP
  // record, even when the node has no children. The plane is stored as its normal, here of length
  // 1, and then its constant.
  SpatialPart(r);
  NodePart(r, 0, slots);
  r.F32s({0.6f, 0, 0.8f, 2.5f});
}

// Covers the Spatial part and the plane, which all BSP rows type alike. The slots differ from row
// to row and are checked there.
void ExpectBspPart(const BspNode& b) {
  ExpectSpatialPart(b);
  EXPECT_EQ(b.modelPlane.normal, Vector3f(0.6f, 0, 0.8f));
  EXPECT_EQ(b.modelPlane.constant, 2.5f);
}

// Adds the patches, the meshes made from them, the BSP family and the terrain page. These objects
// are top-level themselves, without an owner node, so their checks start from Top.
void AddSurfaceRows(std::vector<RecordRow>& rows) {
  struct Patch {
    const char* type;
    int32_t degree, count, cylinder_level;
  };
  // The index count follows from the degree d: (d+1)² for rectangles, giving 9 and 16;
  // (d+1)(d+2)/2 for triangles, giving 6 and 10; and two rows of d+1 for cylinders, giving 6 and
  // 8. Only the cylinders have a level.
  for (const Patch& p : {Patch{"OvkBezierRectangle2", 2, 9, -1}, Patch{"OvkBezierRectangle3", 3, 16, -1},
                         Patch{"OvkBezierTriangle2", 2, 6, -1}, Patch{"OvkBezierTriangle3", 3, 10, -1},
                         Patch{"OvkBezierCylinder2", 2, 6, 3}, Patch{"OvkBezierCylinder3", 3, 8, 2}}) {
    // The captures copy p, which refers to an element of the temporary list in the loop head; a
    // reference kept in the row would dangle by the time the row runs.
    rows.push_back({p.type, [=](TypedRecords& r) { PatchRecord(r, p.type, p.degree, p.count, p.cylinder_level); },
                    [=](ObjectStream& s) {
                      ExpectPatch(s, p.degree, p.count);
                      if (p.cylinder_level >= 0) {
                        auto* c = Top<BezierCylinder>(s);
                        ASSERT_NE(c, nullptr);
                        EXPECT_EQ(c->GetCylinderLevel(), p.cylinder_level);
                      }
                    }});
  }
  rows.push_back({"BezierMesh with a patch and no mesh",
                  [](TypedRecords& r) {
                    r.TopLevel().Record("OvkBezierMesh", 1, "surface", 24);
                    GeometryPart(r, 9, 2, 0);
                    r.I32(1).I32(2).Link(3).Link(0);  // patch quantity, level, patch, no mesh
                    r.Record("OvkSmartVector3fDataContainer", 2).I32(9);
                    // A grid of three by three points with a rising height: vertex 5 is at (2, 1,
                    // 2.5).
                    for (int i = 0; i < 9; ++i) r.F32s({float(i % 3), float(i / 3), 0.5f * i});
                    // The indices run backwards from 8 to 0, so the order read from the stream
                    // differs from a simple numbering, while all of them stay within the nine
                    // vertices.
                    r.Record("OvkBezierRectangle2", 3).I32(2).I32(9).I32s({8, 7, 6, 5, 4, 3, 2, 1, 0});
                  },
                  [](ObjectStream& s) {
                    auto* m = Top<BezierMesh>(s);
                    ASSERT_NE(m, nullptr);
                    ExpectSpatialPart(*m);
                    EXPECT_EQ(m->vertexQuantity, 9);
                    EXPECT_EQ(m->GetTessellationLevel(), 2);
                    ASSERT_EQ(m->GetPatchQuantity(), 1);
                    ASSERT_NE(m->GetPatch(0), nullptr);
                    EXPECT_EQ(m->GetPatch(0)->GetIndices()[0], 8);
                    EXPECT_EQ(m->GetMesh(), nullptr);
                  }});
  // Six vertices, four triangles and three records, at record 1 of them.
  rows.push_back({"ClodMesh with three collapse records",
                  [](TypedRecords& r) {
                    r.TopLevel().Record("OvkClodMesh", 1, "clod", 25);
                    GeometryPart(r, 6, 2, 0);
                    // Four triangles, whose twelve indices are in container 3.
                    r.I32(4).I32(0).Link(3).Link(0);
                    r.I32(1).I32(2).I32(3);  // current record, target record, record quantity
                    // Each record is the kept and the thrown vertex, the vertex and triangle
                    // quantities, an index count, and then that many index positions. The first
                    // one is the full mesh: 6 vertices, 4 triangles, -1 for both vertices since
                    // nothing is collapsed, and no positions.
                    r.I32s({-1, -1, 6, 4, 0});
                    // Records vary in length: this one takes seven integers because of its two
                    // positions, the next one six. Going from record to record, one vertex and one
                    // triangle disappear, so the quantities run 6, 5, 4 and 4, 3, 2.
                    r.I32s({1, 4, 5, 3, 2, 7, 2});
                    r.I32s({0, 3, 4, 2, 1, 5});
                    r.Record("OvkSmartVector3fDataContainer", 2).I32(6);
                    for (int i = 0; i < 6; ++i) r.F32s({float(i), float(i * i), -float(i)});
                    // The index positions in the collapse records, 7, 2 and 5, are places in this
                    // array of twelve, not vertex numbers.
                    r.Record("OvkSmartIntDataContainer", 3).I32(12).I32s({0, 1, 2, 1, 3, 2, 2, 3, 4, 0, 2, 5});
                  },
                  [](ObjectStream& s) {
                    auto* m = Top<ClodMesh>(s);
                    ASSERT_NE(m, nullptr);
                    EXPECT_EQ(m->GetCurrentRecord(), 1);
                    EXPECT_EQ(m->GetTargetRecord(), 2);
                    ASSERT_EQ(m->GetRecordQuantity(), 3);
                    const EdgeCollapseRecord& first = m->GetRecords()[0];
                    EXPECT_EQ(first.kept, -1);
                    EXPECT_EQ(first.vertexQuantity, 6);
                    EXPECT_EQ(first.triangleQuantity, 4);
                    EXPECT_EQ(first.indexCount, 0);
                    const EdgeCollapseRecord& one = m->GetRecords()[1];
                    EXPECT_EQ(one.kept, 1);
                    EXPECT_EQ(one.thrown, 4);
                    EXPECT_EQ(one.vertexQuantity, 5);
                    EXPECT_EQ(one.triangleQuantity, 3);
                    ASSERT_EQ(one.indexCount, 2);
                    EXPECT_EQ(one.indexPositions[0], 7);
                    EXPECT_EQ(one.indexPositions[1], 2);
                    const EdgeCollapseRecord& two = m->GetRecords()[2];
                    EXPECT_EQ(two.kept, 0);
                    EXPECT_EQ(two.thrown, 3);
                    EXPECT_EQ(two.vertexQuantity, 4);
                    EXPECT_EQ(two.triangleQuantity, 2);
                    ASSERT_EQ(two.indexCount, 1);
                    EXPECT_EQ(two.indexPositions[0], 5);
                  }});
  // The tree has the same stored layout as the node, so both share one row and are read through
  // BspNode.
  for (const char* type : {"OvkBspNode", "OvkBspTree"}) {
    rows.push_back({type,
                    [=](TypedRecords& r) {
                      r.TopLevel().Record(type, 1, "split", 26);
                      BspPart(r, {2, 0, 0});
                      r.Record("OvkNode", 2, "front");
                      SpatialPart(r);
                      NodePart(r, 1, {});
                    },
                    [](ObjectStream& s) {
                      auto* b = Top<BspNode>(s);
                      ASSERT_NE(b, nullptr);
                      ExpectBspPart(*b);
                      // The first of the three slots is the positive side. The second is typed as
                      // link 0 and has to come back as an empty negative side, not as a shifted
                      // copy of the first.
                      ASSERT_TRUE(b->PositiveSide());
                      EXPECT_STREQ(b->PositiveSide()->GetName(), "front");
                      EXPECT_FALSE(b->NegativeSide());
                    }});
  }
  rows.push_back({"ConvexRegion with a portal back to itself",
                  [](TypedRecords& r) {
                    r.TopLevel().Record("OvkConvexRegion", 1, "room", 27);
                    BspPart(r);
                    // After the BSP part the region stores its portal count and one link per
                    // portal.
                    r.I32(1).Link(2);
                    // The portal is its vertex count and vertices, the open flag and the link to
                    // the adjacent region. That link is 1, the region itself, so the two records
                    // refer to each other and the check expects the very same object back.
                    r.Record("OvkPortal", 2, "door", 28).I32(3).F32s({-1, -2, 0, 3, -4, 0, 5, 6, 0.5f});
                    r.Bool(true).Link(1);
                  },
                  [](ObjectStream& s) {
                    auto* region = Top<ConvexRegion>(s);
                    ASSERT_NE(region, nullptr);
                    ExpectBspPart(*region);
                    ASSERT_EQ(region->GetPortalCount(), 1);
                    Portal* door = region->PortalAt(0);
                    ASSERT_NE(door, nullptr);
                    EXPECT_TRUE(door->open);
                    EXPECT_EQ(door->GetAdjacentRegion(), region);
                    EXPECT_EQ(door->ModelVertices(),
                              (std::vector<Vector3f>{{-1, -2, 0}, {3, -4, 0}, {5, 6, 0.5f}}));
                  }});
  rows.push_back({"ConvexRegionManager",
                  [](TypedRecords& r) {
                    r.TopLevel().Record("OvkConvexRegionManager", 1, "rooms", 29);
                    BspPart(r);
                    // The one field of its own that the manager adds after the BSP part.
                    r.Bool(true);
                  },
                  [](ObjectStream& s) {
                    auto* manager = Top<ConvexRegionManager>(s);
                    ASSERT_NE(manager, nullptr);
                    ExpectBspPart(*manager);
                    EXPECT_TRUE(manager->nearPoint);
                  }});
  // A 3 × 3 page: its mesh part claims the whole grid, then size, heights,
  // origin, minimum and maximum elevation, spacing; its containers after it.
  rows.push_back({"TerrainPage of three by three",
                  [](TypedRecords& r) {
                    // The bound the set-up gives: the box of x -4..-3, y 9..10 and the
                    // heights of samples 0 and 65535.
                    const float top = -3.0f + 65535.0f * ((12.0f - -3.0f) * 1.5259022e-05f);
                    r.TopLevel().Record("OvkTerrainPage", 1, "ground", 30);
                    // The bound is typed as the loaded page has it, or the saved bytes would
                    // differ. With spacing 0.5, three samples span 1 in x and in y; top comes out
                    // at about 12, so the centre is near (-3.5, 9.5, 4.5) and the radius near
                    // 7.53, half the diagonal of a 1 by 1 by 15 box.
                    GeometryPart(r, 9, 2, 0, {-3.5f, 9.5f, (-3.0f + top) / 2, Vector3f(1, 1, top + 3.0f).Length() / 2});
                    // Eight triangles: a grid of three by three samples has four cells of two
                    // triangles each.
                    r.I32(8).I32(0).Link(3).Link(0);
                    r.U16(3);
                    // The heights are unsigned 16-bit samples, nine for a page of size 3. They
                    // include both ends of the range, 0 and 65535, and the upper one would turn
                    // negative if it passed through a signed type.
                    for (uint16_t h : {100, 200, 300, 1000, 2000, 3000, 65535, 7, 0}) r.U16(h);
                    // The origin in x and y, the minimum and maximum elevation that the samples
                    // are scaled between, and the spacing.
                    r.F32s({-4, 9, -3, 12, 0.5f});
                    // Room for the finest mesh: nine vertices, 24 indices.
                    r.Record("OvkSmartVector3fDataContainer", 2).I32(9);
                    for (int i = 0; i < 9; ++i) r.F32s({float(i % 3), float(i / 3), 0.25f * i});
                    r.Record("OvkSmartIntDataContainer", 3).I32(24);
                    // The 24 indices are three for each of the eight triangles. The numbers are
                    // merely a filling, but loading must leave them and the vertices as they are,
                    // since the containers are saved back along with the page.
                    for (int i = 0; i < 24; ++i) r.I32(i % 9);
                  },
                  [](ObjectStream& s) {
                    auto* page = Top<TerrainPage>(s);
                    ASSERT_NE(page, nullptr);
                    EXPECT_EQ(page->GetSize(), 3);
                    // The page hands out a bare pointer, so the length of nine comes from the size
                    // asserted in the typed record, three times three.
                    const std::vector<uint16_t> heights(page->GetHeights(), page->GetHeights() + 9);
                    EXPECT_EQ(heights, (std::vector<uint16_t>{100, 200, 300, 1000, 2000, 3000, 65535, 7, 0}));
                    EXPECT_EQ(page->GetOrigin(), Vector2f(-4, 9));
                    EXPECT_EQ(page->GetMinimumElevation(), -3.0f);
                    EXPECT_EQ(page->GetMaximumElevation(), 12.0f);
                    EXPECT_EQ(page->GetSpacing(), 0.5f);
                  }});
}

// Builds the whole table anew on each call. A new record type gets its row in one of the three
// functions, and the test below needs no change.
std::vector<RecordRow> RecordRows() {
  std::vector<RecordRow> rows;
  AddControllerRows(rows);
  AddEffectRows(rows);
  AddSurfaceRows(rows);
  return rows;
}

// Runs every row through the same four steps: type the bytes, load them, check the members, save
// and compare. The member check and the byte comparison complete each other: the first catches two
// fields swapped in both reading and writing, the second catches fields that no row looks at.
TEST(StoredRecords, EveryRecordLoadsIntoItsMembersAndSavesBackToItsBytes) {
  // The records name their classes by text, so the classes have to be registered before the first
  // stream is loaded.
  register_scene_graph_classes();
  for (const RecordRow& row : RecordRows()) {
    SCOPED_TRACE(row.name);
    // Each row gets a fresh record writer and a fresh stream, so its link numbers start again at 1
    // and no object from the row before is left in it.
    TypedRecords r;
    row.type(r);
    ObjectStream stream;
    // A row that does not load is skipped, because there would be no objects to check; the rows
    // after it still run.
    if (!LoadTypedRecords<Object>(stream, r.Bytes())) continue;
    row.check(stream);
    // An ASSERT that fails inside a row's check leaves only that function, so the saved bytes are
    // compared even then and one run shows both results.
    ExpectSavesBackTo(stream, r.Bytes());
  }
}

// --- the player-side track chunks ---

using track_test::Bytes;
using track_test::Put;

// The element type decides the width of what is written, so callers name it: Le<float> with four
// values gives 16 bytes, and a bare 2 without the type would leave the width to the compiler's
// choice of int.
template <class T>
Bytes Le(std::initializer_list<T> values) {
  Bytes bytes;
  // Room first: growing from empty inside the loop sets off a false overflow
  // warning in the compiler.
  bytes.reserve(values.size() * sizeof(T));
  for (T v : values) Put(bytes, v);
  return bytes;
}
// Joins the parts in the given order with nothing between them, as the fields of a key follow each
// other without gaps.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The rotation track: settings (kind, before, after), then keys of value
// w x y z, time, ease in, ease out, tension, continuity, bias, spins.
TEST(StoredRecords, RotationTrackChunksLoadIntoTheKeysAndSaveBack) {
  // Key 1 has the value 0.5, -0.5, -0.5, 0.25, the time 150 and 1 spin. Each key takes 44 bytes:
  // 16 for the value, 4 for the time, 20 for the TCB fields and 4 for the spins. Times are
  // integers here, while the controllers above store floats.
  const auto key = [](int k) {
    return Cat({Le<float>({0.5f, 0.5f - k, -0.5f, 0.25f * k}), Le<int32_t>({100 + 50 * k}),
                Le<float>({Tcb(k, 0), Tcb(k, 1), Tcb(k, 2), Tcb(k, 3), Tcb(k, 4)}), Le<int32_t>({2 - k})});
  };
  const Bytes block = track_test::Block([&](FileSaverC& saver) {
    // The settings are three single bytes, all different, so each getter below shows that it
    // received its own one.
    track_test::RawChunk(saver, 4096, 1, {4, 3, 2});
    // The second chunk starts with the number of keys as a 32-bit integer, and the keys follow
    // directly.
    track_test::RawChunk(saver, 8192, 1, Cat({Le<uint32_t>({2}), key(0), key(1)}));
  });
  // The track is built with 2 while the settings chunk says 4, so the kind checked after the load
  // can only come from the chunk.
  QuatTrackC track(2);
  // Load returns 0 on success. Everything below needs the loaded keys, so another result ends the
  // test here.
  ASSERT_EQ(track_test::ReadBlock(block, [&](FileLoaderC& loader) { return track.Load(&loader); }), 0);
  EXPECT_EQ(track.GetKind(), 4);
  EXPECT_EQ(track.GetORTBefore(), 3);
  EXPECT_EQ(track.GetORTAfter(), 2);
  ASSERT_EQ(track.KeyCount(), 2);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const QuatKeyC* q = track.GetKey(k);
    EXPECT_EQ(q->Value(), Quaternion(0.5f, 0.5f - k, -0.5f, 0.25f * k));
    EXPECT_EQ(q->GetTime(), 100 + 50 * k);
    EXPECT_EQ(q->GetEaseIn(), Tcb(k, 0));
    EXPECT_EQ(q->GetEaseOut(), Tcb(k, 1));
    EXPECT_EQ(q->GetTension(), Tcb(k, 2));
    EXPECT_EQ(q->GetContinuity(), Tcb(k, 3));
    EXPECT_EQ(q->GetBias(), Tcb(k, 4));
    EXPECT_EQ(q->GetSpins(), 2 - k);
  }
  // The whole block is compared, not just the keys, so the order of the two chunks and whatever
  // surrounds their contents must be reproduced as well.
  EXPECT_EQ(track_test::Block([&](FileSaverC& saver) { EXPECT_EQ(track.Save(&saver), 0); }), block);
}

// The channel track: settings, then keys of time, tension, continuity,
// bias, in a, in b, out a, out b and the value (a target index, or one
// weight per target).
TEST(StoredRecords, ChannelTrackChunksOfBothKindsLoadIntoTheKeysAndSaveBack) {
  // Kind 2 stores an integer target index as the value of each key and kind 4 a list of float
  // weights. The fields before the value are the same for both.
  for (const int32_t kind : {2, 4}) {
    SCOPED_TRACE(kind);
    const auto key = [&](int k) {
      Bytes b = Cat({Le<int32_t>({30 + 20 * k}),
                     Le<float>({0.1f + k, 0.2f + k, 0.3f + k, 0.4f + k, 0.5f + k, 0.6f + k, 0.7f + k})});
      // Key 1 ends in the index 4 for kind 2, or in the weights 0.5 and 1.25 for kind 4. That
      // makes 36 or 40 bytes per key, and no field in the key tells which, so the settings chunk
      // must be read first.
      return Cat({b, kind == 2 ? Le<int32_t>({5 - k}) : Le<float>({1.5f - k, 0.25f + k})});
    };
    const Bytes block = track_test::Block([&](FileSaverC& saver) {
      track_test::RawChunk(saver, 4096, 1, {uint8_t(kind), 3, 2});
      track_test::RawChunk(saver, 8192, 1, Cat({Le<uint32_t>({2}), key(0), key(1)}));
    });
    ChannelTrackC track(4);
    // The 2 is the number of targets. The chunk holds no count of weights, so the reader has to be
    // told how many floats end each key; a wrong number would misplace every key after the first.
    ASSERT_EQ(track_test::ReadBlock(block, [&](FileLoaderC& loader) { return track.Load(&loader, 2); }), 0);
    EXPECT_EQ(track.GetKind(), kind);
    EXPECT_EQ(track.GetORTBefore(), 3);
    EXPECT_EQ(track.GetORTAfter(), 2);
    ASSERT_EQ(track.KeyCount(), 2);
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const ChannelKeyC* c = track.GetKey(k);
      EXPECT_EQ(c->GetTime(), 30 + 20 * k);
      EXPECT_EQ(c->GetTension(), 0.1f + k);
      EXPECT_EQ(c->GetContinuity(), 0.2f + k);
      EXPECT_EQ(c->GetBias(), 0.3f + k);
      EXPECT_EQ(c->GetInA(), 0.4f + k);
      EXPECT_EQ(c->GetInB(), 0.5f + k);
      EXPECT_EQ(c->GetOutA(), 0.6f + k);
      EXPECT_EQ(c->GetOutB(), 0.7f + k);
      if (kind == 2) {
        // The kind read from the settings decides which class the keys are created as, so the cast
        // is a check in itself: an integer key in a weight track, or the reverse, gives null.
        auto* i = dynamic_cast<const IntChannelKeyC*>(c);
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->GetValue(), 5 - k);
      } else {
        auto* f = dynamic_cast<const FloatsChannelKeyC*>(c);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->ValueCount(), 2);
        EXPECT_EQ(f->GetValue(0), 1.5f - k);
        EXPECT_EQ(f->GetValue(1), 0.25f + k);
      }
    }
    // Saving takes the same target count as loading, for the same reason, and must also return 0.
    // The result has to equal the typed block for both kinds.
    EXPECT_EQ(track_test::Block([&](FileSaverC& saver) { EXPECT_EQ(track.Save(&saver, 2), 0); }), block);
  }
}

}  // namespace
