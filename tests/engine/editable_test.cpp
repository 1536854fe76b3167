/*
 * Tests the editing behaviour that controllers, time segments, effects, gizmos, parameters, layers
 * and scenes share through EditableC: copying, snapshots, restoring and undo, along with lookups
 * and range checks. A clone shares the children of its source and names it in get_source; copy and
 * duplicate give the target children of its own, and restore does so between two live objects. The
 * tests show this by comparing child pointers, then releasing one side and reading the other.
 * Where parameters are owned, TestParam::live counts them, and a return to zero shows that none
 * was leaked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/model/controller.h"
#include "engine/model/file_handle.h"
#include "engine/model/layer.h"
#include "engine/model/param_kinds.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "tests/engine/composition_support.h"
#include "tests/support/vtable_slot.h"

namespace {

using namespace test_support;

// Each row gives a class, a method and its expected index in the virtual table. A derived class
// adds its methods after those of its base: EditableC ends with load at 16, so KeyC, ControllerC
// and EffectC start at 17, and FloatKeyC and FileKeyC both start at 24, after KeyC's get_flags at
// 23. Inserting a virtual method in a base shifts the later slots of that class and of the classes
// derived from it.
TEST(Slots, EveryOperationAtItsPlace) {
  // Positions without a row, such as 4 and 5 of EditableC, are held in place through the rows that
  // follow them.
  const SlotRow slots[] = {
      SLOT(EditableC, create, 0), SLOT(EditableC, release, 1), SLOT(EditableC, set_flag, 2),
      SLOT(EditableC, get_flag, 3), SLOT(EditableC, create_from, 6), SLOT(EditableC, copy, 7),
      SLOT(EditableC, restore, 8), SLOT(EditableC, duplicate, 9), SLOT(EditableC, clone, 10),
      SLOT(EditableC, get_source, 11), SLOT(EditableC, begin_edit, 12),
      SLOT(EditableC, set_undo, 13), SLOT(EditableC, get_undo, 14), SLOT(EditableC, save, 15),
      SLOT(EditableC, load, 16),
      SLOT(UndoC, take_snapshot, 3), SLOT(UndoC, record_change, 4),
      // Covariant answers of create and create_from keep the base slots.
      SLOT(KeyC, create, 0), SLOT(KeyC, create_from, 6), SLOT(ControllerC, create, 0),
      SLOT(ControllerC, create_from, 6), SLOT(ParamGizmoC, create, 0),
      SLOT(TimeSegmentC, create_from, 6), SLOT(FileHandleC, create, 0),
      SLOT(KeyC, get_time, 17), SLOT(KeyC, set_time, 18), SLOT(KeyC, set_flags, 19),
      SLOT(KeyC, add_flags, 20), SLOT(KeyC, remove_flags, 21), SLOT(KeyC, toggle_flags, 22),
      SLOT(KeyC, get_flags, 23),
      SLOT(FloatKeyC, get_ease_in, 24), SLOT(FloatKeyC, get_ease_out, 25),
      SLOT(FloatKeyC, get_tension, 26), SLOT(FloatKeyC, get_continuity, 27),
      SLOT(FloatKeyC, get_bias, 28), SLOT(FloatKeyC, set_ease_in, 29),
      SLOT(FloatKeyC, set_ease_out, 30), SLOT(FloatKeyC, set_tension, 31),
      SLOT(FloatKeyC, set_continuity, 32), SLOT(FloatKeyC, set_bias, 33),
      SLOT(FloatKeyC, get_values, 34), SLOT(FloatKeyC, set_values, 35),
      SLOT(FloatKeyC, get_in_tangent, 36), SLOT(FloatKeyC, set_in_tangent, 37),
      SLOT(FloatKeyC, get_out_tangent, 38), SLOT(FloatKeyC, set_out_tangent, 39),
      SLOT(FileKeyC, set_file, 24), SLOT(FileKeyC, get_file, 25),
      SLOT(FileKeyC, set_time_scale, 26), SLOT(FileKeyC, get_time_scale, 27),
      SLOT(FileKeyC, set_time_offset, 28), SLOT(FileKeyC, get_time_offset, 29),
      SLOT(ControllerC, get_key_count, 17), SLOT(ControllerC, get_key, 18),
      SLOT(ControllerC, remove_key, 19), SLOT(ControllerC, find_key, 20),
      SLOT(ControllerC, add_key, 21), SLOT(ControllerC, set_before_mode, 22),
      SLOT(ControllerC, set_after_mode, 23), SLOT(ControllerC, get_before_mode, 24),
      SLOT(ControllerC, get_after_mode, 25), SLOT(ControllerC, sort_keys, 26),
      SLOT(ControllerC, compute_tangents, 27), SLOT(ControllerC, evaluate_file, 28),
      SLOT(ControllerC, evaluate_color, 29), SLOT(ControllerC, evaluate_vector3, 30),
      SLOT(ControllerC, evaluate_vector2, 31), SLOT(ControllerC, evaluate_float, 32),
      SLOT(ControllerC, evaluate_int, 33), SLOT(ControllerC, evaluate, 34),
      SLOT(ControllerC, get_first_key_time, 35), SLOT(ControllerC, get_last_key_time, 36),
      SLOT(ControllerC, get_type, 37), SLOT(ControllerC, set_type, 38),
      SLOT(ControllerC, get_channel_count, 39),
      SLOT(TimeSegmentC, get_offset, 17), SLOT(TimeSegmentC, set_offset, 18),
      SLOT(TimeSegmentC, get_key_count, 19), SLOT(TimeSegmentC, get_key, 20),
      SLOT(TimeSegmentC, remove_key, 21), SLOT(TimeSegmentC, get_key_time, 22),
      SLOT(TimeSegmentC, set_key_time, 23), SLOT(TimeSegmentC, find_key, 24),
      SLOT(TimeSegmentC, add_key, 25), SLOT(TimeSegmentC, sort_keys, 26),
      SLOT(TimeSegmentC, is_active, 27),
      SLOT(EffectC, set_name, 17), SLOT(EffectC, get_name, 18),
      SLOT(EffectC, get_gizmo_count, 19), SLOT(EffectC, get_gizmo, 20),
      SLOT(EffectC, set_flags, 21), SLOT(EffectC, add_flags, 22),
      SLOT(EffectC, remove_flags, 23), SLOT(EffectC, toggle_flags, 24),
      SLOT(EffectC, get_flags, 25), SLOT(EffectC, get_time_segment, 26),
      SLOT(EffectC, get_super_class_id, 27), SLOT(EffectC, get_class_id, 28),
      SLOT(EffectC, get_class_name, 29), SLOT(EffectC, set_default_file, 30),
      SLOT(EffectC, get_tool_param, 31), SLOT(EffectC, on_param_changed, 32),
      SLOT(EffectC, hit_test, 33), SLOT(EffectC, initialize, 34), SLOT(EffectC, render, 35),
      SLOT(EffectC, get_bbox, 36), SLOT(EffectC, get_corners, 37),
      SLOT(GizmoC, get_name, 17), SLOT(GizmoC, set_name, 18),
      SLOT(GizmoC, get_param_count, 19), SLOT(GizmoC, get_param, 20),
      SLOT(GizmoC, notify_changed, 21), SLOT(GizmoC, get_id, 22), SLOT(GizmoC, set_id, 23),
      SLOT(GizmoC, get_parent, 24), SLOT(GizmoC, set_flags, 25), SLOT(GizmoC, add_flags, 26),
      SLOT(GizmoC, remove_flags, 27), SLOT(GizmoC, toggle_flags, 28),
      SLOT(GizmoC, get_flags, 29),
      SLOT(ParamGizmoC, add_param, 30), SLOT(ParamGizmoC, remove_param, 31),
      SLOT(ParamGizmoC, find_param, 32),
      SLOT(ParamC, set_flags, 17), SLOT(ParamC, get_flags, 21),
      SLOT(ParamC, set_int_property, 22), SLOT(ParamC, get_type, 24),
      SLOT(ParamC, set_controller, 27), SLOT(ParamC, get_range, 31),
      SLOT(ParamC, set_id, 32), SLOT(ParamC, get_parent, 37),
      SLOT(FileHandleC, get_importable, 17), SLOT(FileHandleC, get_save_index, 19),
      SLOT(FileHandleC, get_id, 26), SLOT(FileHandleC, get_flags, 34),
  };
  expect_slots(slots);
}

// The snapshot holds the very same segment pointer as the effect, so releasing the snapshot must
// leave the segment alone. Afterwards the effect still reads both keys, and 15 lies between 10 and
// 20.
TEST(Snapshots, ReleasedCloneLeavesTheEffectsSegmentIntact) {
  Released<TestEffect> effect(new TestEffect);
  effect->get_time_segment()->add_key(10);
  effect->get_time_segment()->add_key(20);
  EditableC* snapshot = effect->clone();
  EXPECT_EQ(snapshot->get_source(), effect.get());
  EXPECT_EQ(static_cast<TestEffect*>(snapshot)->get_time_segment(), effect->get_time_segment());
  snapshot->release();
  EXPECT_EQ(effect->get_time_segment()->get_key_count(), 2);
  EXPECT_TRUE(effect->get_time_segment()->is_active(15));
}

// Unlike a clone, a duplicate has no source and shares nothing: segment, keys, gizmo and
// parameters are all new.
TEST(Snapshots, DuplicateOwnsItsOwnSegmentAndParameters) {
  Released<TestEffect> effect(new TestEffect);
  effect->get_time_segment()->add_key(10);
  effect->get_time_segment()->add_key(20);
  Released<TestEffect> copy_of(static_cast<TestEffect*>(effect->duplicate()));
  EXPECT_EQ(copy_of->get_source(), nullptr);
  EXPECT_NE(copy_of->get_time_segment(), effect->get_time_segment());
  EXPECT_EQ(copy_of->get_time_segment()->get_key_time(1), 20);
  EXPECT_NE(copy_of->get_time_segment()->get_key(0), effect->get_time_segment()->get_key(0));
  // The original goes first, so the checks below would read freed memory if the duplicate still
  // pointed into it.
  effect.reset();
  EXPECT_TRUE(copy_of->get_time_segment()->is_active(15));
  // The duplicated parameter must point to the duplicated gizmo; a parent pointer copied as it
  // stood would lead to the gizmo just released.
  ParamC* param = copy_of->gizmo()->find_param(2);
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->get_parent(), copy_of->gizmo());
}

TEST(Snapshots, GizmoCopyReleasesWhatItHeldAndReparents) {
  // The counter is static and keeps its value from test to test, so it starts from zero here.
  TestParam::live = 0;
  {
    Released<TestEffect> source(new TestEffect);
    Released<TestEffect> target(new TestEffect);
    source->gizmo()->set_id(6);
    // Two parameters in each of the two effects.
    EXPECT_EQ(TestParam::live, 4);
    target->copy(source.get());
    // The target releases its own two parameters and takes duplicates of the source's two, so the
    // total stays 4. A leak would give 6, and sharing the source's parameters would give 2.
    EXPECT_EQ(TestParam::live, 4);
    EXPECT_EQ(target->gizmo()->get_id(), 6);
    EXPECT_EQ(target->gizmo()->get_parent(), target.get());
    source.reset();
    EXPECT_EQ(TestParam::live, 2);
    auto* speed = static_cast<TestParam*>(target->gizmo()->find_param(2));
    ASSERT_NE(speed, nullptr);
    // The change travels from the parameter through its gizmo to the effect, which records gizmo
    // id, parameter id and the first argument of set_value. The 6 was copied from the source's
    // gizmo, and the record arrives at the target because the parents were set anew.
    speed->set_value(42, 3.0f);
    ASSERT_EQ(target->changes.size(), 1u);
    EXPECT_EQ(target->changes[0], (ChangeS{6, 2, 42}));
  }
  EXPECT_EQ(TestParam::live, 0);
}

// A snapshot starts out with children that belong to its source. Copying into it must drop these
// without releasing them, and from then on it owns what it holds.
TEST(Snapshots, CopyIntoASnapshotTakesItsOwnChildren) {
  TestParam::live = 0;
  {
    Released<ControllerC> a(new_controller(CONTROLLER_FLOAT));
    Released<ControllerC> b(new_controller(CONTROLLER_VECTOR3));
    a->add_key(0);
    b->add_key(5);
    b->add_key(9);
    Released<ControllerC> snapshot(static_cast<ControllerC*>(a->clone()));
    // The snapshot lets go of a's one key and gets duplicates of b's two.
    snapshot->copy(b.get());
    EXPECT_EQ(snapshot->get_key_count(), 2);
    EXPECT_NE(snapshot->get_key(0), b->get_key(0));
    // Since a is the snapshot's source, restore goes back to sharing: the duplicates made by copy
    // are no longer held, and key 0 is a's own key again. Releasing the snapshot afterwards must
    // therefore leave that key with a.
    snapshot->restore(a.get());
    EXPECT_EQ(snapshot->get_key(0), a->get_key(0));
    snapshot.reset();
    EXPECT_EQ(a->get_key_count(), 1);

    Released<TimeSegmentC> s(new TimeSegmentC);
    s->add_key(1);
    Released<TimeSegmentC> s_snapshot(static_cast<TimeSegmentC*>(s->clone()));
    // Copying from the very object it was cloned from also ends the sharing, so the key pointers
    // differ even though the contents are the same.
    s_snapshot->copy(s.get());
    EXPECT_NE(s_snapshot->get_key(0), s->get_key(0));

    Released<TestEffect> effect(new TestEffect);
    Released<TestEffect> other(new TestEffect);
    other->get_time_segment()->add_key(3);
    Released<TestEffect> e_snapshot(static_cast<TestEffect*>(effect->clone()));
    // The qualified call runs EffectC's copy directly, whatever TestEffect overrides. The snapshot
    // gets a segment of its own, and the effect's segment stays empty instead of receiving other's
    // key.
    e_snapshot->EffectC::copy(other.get());
    EXPECT_NE(e_snapshot->get_time_segment(), effect->get_time_segment());
    EXPECT_EQ(effect->get_time_segment()->get_key_count(), 0);

    Released<ParamGizmoC> g_snapshot(static_cast<ParamGizmoC*>(effect->gizmo()->clone()));
    g_snapshot->copy(other->gizmo());
    EXPECT_EQ(g_snapshot->get_param_count(), 2);
    EXPECT_NE(g_snapshot->get_param(0), effect->gizmo()->get_param(0));
    // The effect's parameters still name the effect's gizmo as parent, so the copy set parents on
    // its own duplicates and not on the shared ones.
    EXPECT_EQ(effect->gizmo()->get_param(0)->get_parent(), effect->gizmo());
  }
  EXPECT_EQ(TestParam::live, 0);
}

// Restoring one live object from another: each releases what it holds, so
// the target takes duplicates; releasing the source first leaves the target
// whole (under the sanitizers a shared child is a use after free).
TEST(Snapshots, RestoreBetweenLiveObjectsTakesDuplicates) {
  // The same steps are repeated for each kind of object: fill the source, restore the target from
  // it, compare the child pointers, release the source, then read the target.
  TestParam::live = 0;
  {
    Released<ControllerC> a(new_controller(CONTROLLER_FLOAT));
    Released<ControllerC> b(new_controller(CONTROLLER_FLOAT));
    const float one = 1, three = 3;
    static_cast<FloatKeyC*>(a->add_key(0))->set_values(&one);
    static_cast<FloatKeyC*>(a->add_key(10))->set_values(&three);
    b->add_key(5);
    // The key that b had at 5 is released and replaced, which is why the count becomes 2 and not
    // 3.
    b->restore(a.get());
    ASSERT_EQ(b->get_key_count(), 2);
    EXPECT_NE(b->get_key(0), a->get_key(0));
    EXPECT_NE(b->get_key(1), a->get_key(1));
    a.reset();
    float v = 0;
    // Time 10 falls on the second key, so the answer is that key's value, 3, without any blending.
    b->evaluate_float(&v, 10);
    EXPECT_EQ(v, 3.0f);

    Released<TimeSegmentC> s(new TimeSegmentC);
    Released<TimeSegmentC> t(new TimeSegmentC);
    s->add_key(2);
    s->add_key(8);
    t->restore(s.get());
    ASSERT_EQ(t->get_key_count(), 2);
    EXPECT_NE(t->get_key(0), s->get_key(0));
    s.reset();
    EXPECT_TRUE(t->is_active(5));

    Released<TestEffect> e(new TestEffect);
    Released<TestEffect> f(new TestEffect);
    e->get_time_segment()->add_key(1);
    // Calls EffectC's restore directly, whatever TestEffect overrides.
    f->EffectC::restore(e.get());
    EXPECT_NE(f->get_time_segment(), e->get_time_segment());
    EXPECT_EQ(f->get_time_segment()->get_key_count(), 1);
    e.reset();
    EXPECT_EQ(f->get_time_segment()->get_key_time(0), 1);

    Released<ParamGizmoC> g(new_param_gizmo(nullptr, "G", 1));
    Released<ParamGizmoC> h(new_param_gizmo(nullptr, "H", 2));
    // The gizmo takes ownership of the parameters added to it, so they are not released
    // separately.
    g->add_param(new TestParam(g.get(), "A", 1, 1.0f));
    g->add_param(new TestParam(g.get(), "B", 2, 2.0f));
    h->restore(g.get());
    ASSERT_EQ(h->get_param_count(), 2);
    EXPECT_NE(h->get_param(0), g->get_param(0));
    g.reset();
    EXPECT_STREQ(h->get_param(1)->get_name(), "B");

    Released<ParamFloatC> p(new_param_float(nullptr, "P", 0, 1, 0, true, 0, 0, 0.1f));
    Released<ParamFloatC> q(new_param_float(nullptr, "Q", 0, 2, 0, true, 0, 0, 0.1f));
    p->get_controller()->add_key(4);
    // A parameter's child is its controller, and q must end up with a duplicate that carries the
    // key at 4.
    q->restore(p.get());
    EXPECT_NE(q->get_controller(), p->get_controller());
    p.reset();
    EXPECT_EQ(q->get_controller()->get_key_count(), 1);

    Released<SceneC> scene(new SceneC);
    Released<SceneC> other(new SceneC);
    LayerC* layer = new LayerC(scene.get());
    layer->add_effect(new TestEffect);
    // The scene owns the layer from here on, and the layer owns its effect. The raw pointer stays
    // valid until scene.reset() below, so the comparisons that use it come before that call.
    scene->add_layer(layer);
    other->restore(scene.get());
    ASSERT_EQ(other->get_layer_count(), 1);
    EXPECT_NE(other->get_layer(0), layer);
    Released<LayerC> layer_copy(new LayerC);
    layer_copy->restore(layer);
    ASSERT_EQ(layer_copy->get_effect_count(), 1);
    EXPECT_NE(layer_copy->get_effect(0), layer->get_effect(0));
    scene.reset();
    // Duplication has to reach all the way down: scene to layer to effect, and in the next check
    // layer to effect to gizmo.
    EXPECT_EQ(other->get_layer(0)->get_effect_count(), 1);
    EXPECT_EQ(layer_copy->get_effect(0)->get_gizmo_count(), 1);
  }
  EXPECT_EQ(TestParam::live, 0);
}

// Since copy releases what the target holds, an object copied onto itself would lose its children
// before they could be read. The call has to leave them in place.
TEST(Snapshots, CopyFromItselfChangesNothing) {
  Released<ControllerC> c(new_controller(CONTROLLER_FLOAT));
  FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(10));
  const float v = 4.0f;
  key->set_values(&v);
  c->copy(c.get());
  ASSERT_EQ(c->get_key_count(), 1);
  // The same pointer, not just an equal key, shows that nothing was released and made again.
  EXPECT_EQ(c->get_key(0), key);
  key->copy(key);
  float out = 0;
  key->get_values(&out);
  EXPECT_EQ(out, 4.0f);

  Released<TimeSegmentC> s(new TimeSegmentC);
  s->add_key(5);
  s->copy(s.get());
  EXPECT_EQ(s->get_key_count(), 1);
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, "G", 1));
  g->add_param(new TestParam(g.get(), "A", 1, 1.0f));
  g->copy(g.get());
  EXPECT_EQ(g->get_param_count(), 1);
}

// A clone must take over the type and channel count along with the keys, or evaluating it would
// not yield all three components. The key is at 0 and is evaluated at 0, so its values come back
// unchanged.
TEST(Snapshots, CloneOfAControllerEvaluatesAllItsChannels) {
  Released<ControllerC> c(new_controller(CONTROLLER_VECTOR3));
  FloatKeyC* key = static_cast<FloatKeyC*>(c->add_key(0));
  const float v[3] = {1, 2, 3};
  key->set_values(v);
  Released<ControllerC> snapshot(static_cast<ControllerC*>(c->clone()));
  EXPECT_EQ(snapshot->get_channel_count(), 3);
  Vector3C p(0, 0, 0);
  snapshot->evaluate_vector3(&p, 0);
  EXPECT_EQ(p, Vector3C(1, 2, 3));
}

// A receiver gets two kinds of report: a snapshot of an object before it changes, and a record
// when a key is added to or removed from a list. A snapshot is matched to its object through
// get_source.
TEST(Undo, ReceiverSeesSnapshotsAndChanges) {
  RecordingUndo undo;
  Released<ControllerC> c(new_controller(CONTROLLER_FLOAT));
  c->set_undo(&undo);
  KeyC* first = c->add_key(0);
  ASSERT_EQ(undo.changes.size(), 1u);
  EXPECT_EQ(undo.changes[0], std::make_pair(static_cast<EditableC*>(first), kUndoAdded));
  EXPECT_TRUE(undo.snapshots.empty());  // one key: no tangents to compute
  KeyC* second = c->add_key(100);
  // Both keys were handed over before their tangents changed.
  ASSERT_EQ(undo.snapshots.size(), 2u);
  EXPECT_EQ(undo.snapshots[0]->get_source(), first);
  EXPECT_EQ(undo.snapshots[1]->get_source(), second);
  // The keys reported through the controller's receiver, but it is not left set on them
  // afterwards.
  EXPECT_EQ(first->get_undo(), nullptr);
  c->remove_key(0);
  EXPECT_EQ(undo.changes.back(), std::make_pair(static_cast<EditableC*>(first), kUndoRemoved));
  // The removed key was handed to the receiver and not freed, so an undo could put it back. Here
  // the test has to release it.
  first->release();

  Released<TimeSegmentC> s(new TimeSegmentC);
  s->set_undo(&undo);
  KeyC* on = s->add_key(10);
  s->add_key(30);
  EXPECT_EQ(undo.changes.back().second, kUndoAdded);
  size_t snapshots = undo.snapshots.size();
  // Moving the key from 10 to 40 takes it past the one at 30. One snapshot is taken of the moved
  // key, and sorting then places that key at index 1.
  s->set_key_time(0, 40);
  EXPECT_EQ(undo.snapshots.size(), snapshots + 1);
  EXPECT_EQ(undo.snapshots.back()->get_source(), on);
  EXPECT_EQ(s->get_key(1), on);
  s->remove_key(1);
  EXPECT_EQ(undo.changes.back(), std::make_pair(static_cast<EditableC*>(on), kUndoRemoved));
  on->release();

  Released<TestEffect> effect(new TestEffect);
  RecordingUndo other;
  // begin_edit installs the new receiver, hands it a snapshot and answers the receiver that was
  // set before, which is null the first time and &undo the second.
  EXPECT_EQ(effect->begin_edit(&undo), nullptr);
  EXPECT_EQ(undo.snapshots.back()->get_source(), effect.get());
  EXPECT_EQ(effect->begin_edit(&other), &undo);
  effect->set_undo(nullptr);
  // Without a receiver no snapshot is delivered, so other still has the single one from its own
  // begin_edit.
  EXPECT_EQ(effect->begin_edit(nullptr), nullptr);
  EXPECT_EQ(other.snapshots.size(), 1u);
}

TEST(Gizmos, ListAndReports) {
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, "Group", 2));
  EXPECT_EQ(g->get_flags(), kGizmoDefaultFlags);
  // With no parent to pass the change on to, the answer is 0.
  EXPECT_EQ(g->notify_changed(1, 5), 0);
  // A null parameter is ignored, so the count below is 2.
  g->add_param(nullptr);
  TestParam* a = new TestParam(g.get(), "A", 7, 1.0f);
  TestParam* b = new TestParam(g.get(), "B", 7, 2.0f);
  g->add_param(a);
  g->add_param(b);
  EXPECT_EQ(g->get_param_count(), 2);
  EXPECT_EQ(g->get_param(-1), nullptr);
  EXPECT_EQ(g->get_param(2), nullptr);
  // Both parameters have id 7; the one added first wins.
  EXPECT_EQ(g->find_param(7), a);
  EXPECT_EQ(g->find_param(8), nullptr);
  // Indices just outside the list, -1 and 2 for two parameters, remove nothing.
  g->remove_param(-1);
  g->remove_param(2);
  EXPECT_EQ(g->get_param_count(), 2);
  g->remove_param(0);
  EXPECT_EQ(g->get_param(0), b);
  a->release();  // removed: the caller's again

  Released<TestEffect> effect(new TestEffect);
  EXPECT_EQ(effect->get_flags(), kEffectDefaultFlags);
  EXPECT_EQ(effect->get_super_class_id().get_id(), 0x1000000u);
  EXPECT_EQ(static_cast<TestParam*>(effect->gizmo()->get_param(0))->set_value(9, 1.0f), 0);
  // Gizmo id 3, parameter id 1 and the 9 passed to set_value.
  EXPECT_EQ(effect->changes.at(0), (ChangeS{3, 1, 9}));
}

// A parameter whose id is what its own get_id says, not the stored one.
class RenumberedParam : public TestParam {
 public:
  RenumberedParam(GizmoC* parent, int stored_id, int answered_id)
      : TestParam(parent, "Renumbered", stored_id, 0.0f), answered_(answered_id) {}
  // Lookups have to ask this virtual method. One that read the stored id would find the parameter
  // under 9 and leave 2 empty.
  int get_id() override { return answered_; }

 private:
  int answered_;
};

// find_params fills an array with the parameters for consecutive ids starting at first, and the
// length of the array sets how many. Each entry must match a separate find_param call, including
// null for an id nobody has and the first parameter where ids repeat.
TEST(Gizmos, FindParamsAnswersWhatFindParamAnswersForEveryIdOfTheRange) {
  Released<ParamGizmoC> g(new_param_gizmo(nullptr, "Group", 0));
  // Repeated ids, a negative one, one past the ranges, and one answered by
  // the parameter's own get_id (stored 9, answered 2).
  for (int id : {3, 1, 3, -2, 0, 7})
    g->add_param(new TestParam(g.get(), "P", id, float(id)));
  g->add_param(new RenumberedParam(g.get(), 9, 2));
  // Starting at -2 covers ids -2 to 1, where -1 has no parameter; starting at 9 or -7 finds
  // nothing at all.
  for (int first : {0, 1, -2, 5, 3, 9, -7}) {
    SCOPED_TRACE(first);
    ParamC* found[4];
    std::fill(found, found + 4, g->get_param(5));  // stale values must go
    g->find_params(first, found);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(found[k], g->find_param(first + k)) << k;
  }
  ParamC* found[4] = {};
  g->find_params(0, found);
  EXPECT_EQ(found[2], g->get_param(6));  // the renumbered one
  EXPECT_EQ(found[3], g->get_param(0));  // the first of the two 3s
  ParamC* one[1] = {};
  g->find_params(7, one);
  EXPECT_EQ(one[0], g->get_param(5));

  Released<ParamGizmoC> empty(new_param_gizmo(nullptr, "Empty", 1));
  // Filled with another gizmo's parameters, to show that a gizmo without any still clears the
  // array.
  ParamC* none[2] = {g->get_param(0), g->get_param(1)};
  empty->find_params(0, none);
  EXPECT_EQ(none[0], nullptr);
  EXPECT_EQ(none[1], nullptr);
}

// Keys work in pairs, the first switching on and the second off. The on time is included and the
// off time is not: with 110 and 120, 110 and 119 are active but 120 is not.
TEST(TimeSegments, Activity) {
  Released<TimeSegmentC> s(new TimeSegmentC);
  EXPECT_FALSE(s->is_active(0));
  s->set_offset(100);
  s->add_key(110);
  s->add_key(120);
  struct Case {
    int time;
    bool active;
  } pair[] = {{109, false}, {110, true}, {119, true}, {120, false}};
  for (const Case& c : pair) EXPECT_EQ(s->is_active(c.time), c.active) << c.time;
  // A third key has no partner and opens no active span.
  s->add_key(130);
  EXPECT_FALSE(s->is_active(130));
  EXPECT_FALSE(s->is_active(100000));
  // add_key takes the offset off before storing: 110 - 100 = 10. That is why, once the offset is
  // 0, time 15 is active and the key added at 130 is found at 30.
  EXPECT_EQ(s->get_key(0)->get_time(), 10);
  s->set_offset(0);
  EXPECT_TRUE(s->is_active(15));
  EXPECT_NE(s->find_key(30), nullptr);
  EXPECT_EQ(s->find_key(130), nullptr);
}

TEST(TimeSegments, IndicesOutOfRange) {
  Released<TimeSegmentC> s(new TimeSegmentC);
  s->add_key(10);
  EXPECT_EQ(s->get_key(-1), nullptr);
  EXPECT_EQ(s->get_key(1), nullptr);
  // The answer for a missing key is 0, which is also a valid time, so a caller has to check the
  // index itself.
  EXPECT_EQ(s->get_key_time(1), 0);
  s->remove_key(1);
  s->remove_key(-1);
  s->set_key_time(1, 50);
  s->set_key_time(-1, 50);
  ASSERT_EQ(s->get_key_count(), 1);
  EXPECT_EQ(s->get_key_time(0), 10);
  s->set_key_time(0, 50);
  EXPECT_EQ(s->get_key_time(0), 50);
}

// With the offset of 10, time INT_MAX is looked up as INT_MAX - 10, which lies between the stored
// keys INT_MAX - 20 and INT_MAX.
TEST(TimeSegments, TimesNearTheEndsOfTheIntRange) {
  Released<TimeSegmentC> s(new TimeSegmentC);
  s->add_key(INT_MAX - 20);
  s->add_key(INT_MAX);
  s->set_offset(10);
  EXPECT_TRUE(s->is_active(INT_MAX));
  // In 32 bits INT_MIN - 10 would wrap into the pair.
  EXPECT_FALSE(s->is_active(INT_MIN));
  // INT_MAX + 10 does not fit in an int; a wrapped sum would come out negative.
  EXPECT_EQ(s->get_key_time(1), INT_MAX);
  EXPECT_EQ(s->find_key(INT_MIN), nullptr);
}

}  // namespace
