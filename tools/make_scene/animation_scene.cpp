/*
 * Builds one scene of three animated rows, each with its own drifting camera and its own four
 * seconds of scene time. AnimationScene makes the cameras first, then calls the row builders
 * through kAnimationRows and moves each finished row down to its plane. The builders reuse pieces
 * of other scenes, look up some of their controllers and effects by name to retime or extend them,
 * and add new objects beside them. FloatTrack makes the two-key tracks they share. Key times are
 * scene seconds, so moving a row to another place in the table means shifting its keys too.
 */
#include "tools/make_scene/animation_scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scenegraph/animation/keyframe_controller.h"
#include "scenegraph/animation/point_controllers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/animation/vector_vind_controllers.h"
#include "scenegraph/effects/effect_billboard.h"
#include "scenegraph/effects/effect_metaballs.h"
#include "scenegraph/effects/effect_spikes.h"
#include "scenegraph/effects/effect_stream.h"
#include "scenegraph/effects/effect_tcb_curves.h"
#include "scenegraph/effects/effect_tex_displacement.h"
#include "scenegraph/effects/effect_tex_transformer.h"
#include "scenegraph/math/quaternion.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/light_node.h"
#include "scenegraph/scene/material_states.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/texture.h"
#include "scenegraph/scene/texture_state.h"
#include "scenegraph/scene/tri_mesh.h"
#include "tools/make_scene/animated_scene.h"
#include "tools/make_scene/effects_scene.h"
#include "tools/make_scene/motion_scenes.h"
#include "tools/make_scene/point_effects_scene.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/stage.h"
#include "tools/make_scene/turning_morph_scene.h"

namespace make_scene {

namespace {

// Name lookups stop at controllers and effects: these walk their chains.
template <class T>
T* NamedController(Object* on, const char* name) {
  // A null object simply gives null, so the result of a failed name lookup can be passed straight
  // in. The first controller with the name ends the walk: a later one of the same name is not
  // tried, even if the cast of the first fails.
  for (Controller* c = on ? on->FirstController() : nullptr; c; c = c->GetNext())
    if (c->GetName() && std::strcmp(c->GetName(), name) == 0) return ObjectCast<T>(c);
  return nullptr;
}
template <class T>
T* NamedEffect(Spatial& on, const char* name) {
  // Same rule as NamedController: unnamed entries are skipped and the first match by name decides.
  for (EffectState* e = on.GetEffects(); e; e = e->GetNext())
    if (e->GetName() && std::strcmp(e->GetName(), name) == 0) return ObjectCast<T>(e);
  return nullptr;
}

// A group at the point holding the child under the look's lamp, straight
// in front of it; the lamp's light state lights the child alone.
CountedRef<Node> UnderLamp(const char* name, const LitLookS& look, const Vector3f& at, Spatial* child) {
  CountedRef<Node> lit = Group(name, {});
  // Lamp and child both hang under this group, so moving it keeps the lamp at the same offset from
  // the group's origin wherever the group stands.
  lit->localTranslate = at;
  lit->PutChild(0, LookLamp(look, Vector3f(0, 0, kLitLightZ), *lit).Get());
  lit->PutChild(1, child);
  return lit;
}

// The effect on a holder mesh of its own at the point.
template <class E>
CountedRef<TriMesh> Held(const char* name, E* effect, const Vector3f& at) {
  // The mesh and the effect get different names, such as "Moving blobs holder" and "Moving blobs",
  // so that a search by name can tell them apart.
  CountedRef<TriMesh> holder = EffectHolder(EffectsHolderName(name).c_str());
  holder->localTranslate = at;
  effect->SetName(name);
  holder->AddEffect(effect);
  return holder;
}

// Metaball ball b's fields follow the grid's thirteen parameters, seven a
// ball: enabled, radius, two spares, then the centre's x, y and z.
int32_t BallCentreXId(int32_t b) { return EffectState::kFirstParameterId + 13 + 7 * b + 4; }

// The holder's material and the lamp must come from the same look, since the shown colour results
// from both together.
CountedRef<Node> LitBlobs() {
  auto* blobs = new EffectMetaballs;
  blobs->gridSizeX = kEffectsBlobGrid.x;
  blobs->gridSizeY = kEffectsBlobGrid.y;
  blobs->gridSizeZ = kEffectsBlobGrid.z;
  // The maximum and the current resolution are set alike. 1.8 units over 36 cells and 1.0 over 20
  // both give 0.05, so the cells are cubes; change extent and cell count together to keep that.
  blobs->maxResolutionX = blobs->resolutionX = kEffectsBlobCells[0];
  blobs->maxResolutionY = blobs->resolutionY = kEffectsBlobCells[1];
  blobs->maxResolutionZ = blobs->resolutionZ = kEffectsBlobCells[2];
  for (int32_t b = 0; b < 2; ++b) {
    // Each ball starts at its first key's x, and its track drives the same member. The centres are
    // 1.0 apart at 8 s, more than two radii (0.56), and 0.3 apart at 11 s, so the balls merge on
    // the way.
    blobs->balls[b] = {1, kEffectsBlobRadius, 0.0f, 0.0f, {kEffectsBlobCentres[b][0].value, 0.0f, 0.0f}};
    // The IDs are the first parameter's plus 17 for ball 0 and plus 24 for ball 1.
    blobs->AttachController(FloatTrack(kEffectsBlobTracks[b], BallCentreXId(b), kEffectsBlobCentres[b]));
  }
  CountedRef<TriMesh> holder = Held(kEffectsBlobsName, blobs, Vector3f(0, 0, 0));
  holder->AttachState(LookMaterial(kEffectsBlobLook));
  return UnderLamp("Lit blobs", kEffectsBlobLook, kEffectsBlobsAt, holder.Get());
}

CountedRef<TriMesh> FadingFlares() {
  auto* flares = new EffectStream;
  flares->threads = 1;
  flares->flares = kEffectsFlareCount;
  flares->radius = 0.0f;
  flares->spreadScale = kEffectsFlareSpread;
  flares->length = kEffectsFlareLength;
  flares->speed = kEffectsFlareSpeed;
  flares->sizeX = flares->sizeY = kEffectsFlareSize;
  // For the stream these key times mark places along the thread, not moments: 8 is its start and
  // 12 its end, so a flare halfway along has alpha 0.5.
  flares->AttachController(FloatTrack(kEffectsFlareAlphaTrack, EffectStream::ALPHA_PARAMETER, kEffectsFlareAlphas));
  CountedRef<TriMesh> holder = Held(kEffectsFlaresName, flares, kEffectsFlaresFrom);
  // The thread runs along the holder's z: a quarter turn about y lays it
  // along the row's x.
  holder->localRotate = Quaternion(std::sqrt(0.5f), 0.0f, std::sqrt(0.5f), 0.0f);
  MaterialState* colour = new MaterialState;
  colour->diffuse = kEffectsFlareColor;
  holder->AttachState(colour);
  holder->AttachState(AlphaBlending());
  // Tested, not written: each flare blends over those drawn before it.
  ZBufferState* depth = DepthTest();
  depth->write = false;
  holder->AttachState(depth);
  return holder;
}

CountedRef<TriMesh> CurveMorph() {
  auto* morph = new EffectTCBCurveMorph;
  morph->curveCount = kEffectsMorphCurves;
  morph->segments = kEffectsMorphSegments;
  morph->boxSizeX = kEffectsMorphBox.x;
  morph->boxSizeY = kEffectsMorphBox.y;
  morph->boxSizeZ = kEffectsMorphBox.z;
  morph->seed = kEffectsMorphSeed;
  morph->samples = kEffectsMorphSamples;
  morph->lineWidth = kEffectsMorphLineWidth;
  // Linear from 0 at 8 s to 2 at 12 s, so the value reaches 1 at 10 s, the middle of the row's
  // span.
  morph->AttachController(FloatTrack(kEffectsMorphTrack, EffectTCBCurveMorph::MORPH_PARAMETER, kEffectsMorphKeys));
  CountedRef<TriMesh> holder = Held(kEffectsMorphName, morph, kEffectsMorphAt);
  MaterialState* colour = new MaterialState;
  colour->diffuse = kEffectsMorphColor;
  holder->AttachState(colour);
  // The strips fade along their length.
  holder->AttachState(AlphaBlending());
  return holder;
}

CountedRef<Node> PictureRelief() {
  auto* relief = new EffectTexDisplacement;
  relief->gridWidth = relief->gridHeight = kEffectsReliefSize;
  // One cell per picture pixel: 1.2 units over 4 cells makes each 0.3 wide. The grid has to follow
  // the picture's side if that changes.
  relief->columns = relief->rows = kEffectsPictureSide;
  relief->heightScale = kEffectsReliefHeights[0].value;
  // Height scale: the sixth parameter.
  relief->AttachController(
      FloatTrack(kEffectsReliefHeightTrack, EffectState::kFirstParameterId + 5, kEffectsReliefHeights));
  CountedRef<TriMesh> holder = Held(kEffectsReliefName, relief, Vector3f(0, 0, 0));
  // Nearest filtering keeps neighbouring pixels from blending, so each cell can show one plain
  // colour.
  holder->AttachState(
      PictureTextures("Relief picture", kEffectsPictureFile, Texture::NEAREST, Texture::REPLACE, Texture::CLAMP_S_CLAMP_T));
  // Lit, the cells' tops show their pixels' colours and their sides shade.
  return UnderLamp("Lit relief", kEffectsReliefLook, kEffectsReliefAt, holder.Get());
}

CountedRef<TriMesh> ScrolledPicture() {
  CountedRef<TriMesh> quad =
      PictureQuad(kEffectsScrollQuadName, kEffectsScrollSize, kEffectsPictureFile, Texture::WRAP_S_CLAMP_T);
  quad->localTranslate = kEffectsScrollAt;
  // The transformer draws the quad's triangles in place of its model effect.
  while (EffectState* effect = quad->GetEffects()) quad->DropEffect(effect);
  auto* scroll = new EffectTexTransformer;
  scroll->SetName(kEffectsScrollName);
  // Translate x: the fourth parameter.
  scroll->AttachController(FloatTrack(kEffectsScrollTrack, EffectState::kFirstParameterId + 3, kEffectsScrollKeys));
  quad->AddEffect(scroll);
  return quad;
}

}  // namespace

// The array reference accepts exactly two keys, so any other count fails to compile. The values
// between them are linear: 0.2 at 8 s and 0.45 at 10 s give 0.325 at 9 s. The controller comes
// back as a plain pointer that nothing holds yet, so the caller has to attach it.
FloatVindController* FloatTrack(const char* name, int32_t param_id, const ScalarKeyS (&keys)[2]) {
  auto raw = std::make_unique<RawKeys>(VindController::LINEAR, kScalarKeySizes, 2);
  for (int32_t i = 0; i < 2; ++i) raw->Set(i, ScalarKey{keys[i].seconds, keys[i].value});
  auto* track = TimelineTrack<FloatVindController>(name, param_id, VindController::LINEAR, std::move(raw));
  // The stored key range: a stream reads a track over it along its thread.
  track->ComputeTimeRange();
  return track;
}

CountedRef<Spatial> TimelineRow() {
  CountedRef<TriMesh> cube = ColoredCube(kTimelineCubeName, kTimelineCubeSize, WindingE::clockwise, true);
  cube->localTranslate = kTimelineCubeAt;
  MaterialState* material = LookMaterial(kLitCubeLook);
  material->SetName(kTimelineMaterialName);
  cube->AttachState(material);
  // Halfway between the two keys, at 1 s, the diffuse colour is (0.6, 0.4, 0.5). The keys have a
  // fourth component that the colours lack, filled with 1.
  auto colours = std::make_unique<RawKeys>(VindController::LINEAR, kColorKeySizes, int32_t(std::size(kTimelineColours)));
  for (int32_t i = 0; i < colours->Count(); ++i) {
    const ColourKeyS& key = kTimelineColours[i];
    colours->Set(i, ColorKey{key.seconds, {key.color.r, key.color.g, key.color.b, 1.0f}});
  }
  material->AttachController(TimelineTrack<ColorRGBVindController>(kTimelineColourTrack, kDiffuseId,
                                                                     VindController::LINEAR, std::move(colours)));
  // Hold keys switch without blending: visible from 0 s, hidden from 3 s, visible again from 3.5
  // s. The last key is what brings the cube back.
  auto shown = std::make_unique<RawKeys>(VindController::HOLD, kScalarKeySizes, 3);
  shown->Set(0, ScalarKey{0.0f, 1.0f});
  shown->Set(1, ScalarKey{kTimelineHiddenFrom, 0.0f});
  shown->Set(2, ScalarKey{kTimelineHiddenTo, 1.0f});
  auto* visible =
      TimelineTrack<IntVindController>(kTimelineShownTrack, Spatial::kVisibleId, VindController::HOLD, std::move(shown));
  visible->SetValueStyle(IntVindController::BOOLEAN);
  cube->AttachController(visible);

  // The group stays at the row's origin, because the cube already carries its own place in the
  // row.
  CountedRef<Node> lit = UnderLamp("Lit cube", kLitCubeLook, Vector3f(0, 0, 0), cube.Get());
  // The builders' results are temporaries that live until Group has returned, so the plain
  // pointers handed to it are valid during the call.
  return Group("Timeline row", {lit.Get(), TurningBar().Get(), MorphingSquare().Get(),
                                VindPairQuad(kTimelineMovingName, kTimelineMovingPoses, kTimelineMovingColor).Get()});
}

// Reuses three deformer scenes and shifts their motion into this row's span. Controllers and
// target are found by name, and a name that isn't found skips its step without an error: renaming
// one in its own scene leaves that part with its old timing.
CountedRef<Spatial> DeformersRow() {
  CountedRef<Node> skin = SkinnedGrid();
  skin->localTranslate = kDeformSkinAt;
  // The negative phase delays the turn by the row's start, so what would happen at 0 s happens at
  // 4 s.
  if (auto* turn = NamedController<KeyframeController>(skin->FindByName("Tip bone"), "Tip turn")) turn->phase = -kDeformStart;

  CountedRef<Node> arm = IKArm(kDeformArmIterations);
  arm->localTranslate = kDeformArmAt;
  if (auto* target = ObjectCast<Spatial>(arm->FindByName("Target"))) {
    // The keys are relative to the arm's root. Halfway, at 6 s, the target is at (1.25, 0.25, 0).
    auto keys = std::make_unique<RawKeys>(VindController::LINEAR, kVector3KeySizes, 2);
    for (int32_t i = 0; i < 2; ++i) {
      const TargetKeyS& key = kDeformTargetKeys[i];
      keys->Set(i, VectorKey<3>{key.seconds, 0, {key.at.x, key.at.y, key.at.z}});
    }
    auto* path = TimelineTrack<Vector3VindController>("Target path", Spatial::kLocalTranslateId,
                                                      VindController::LINEAR, std::move(keys));
    // Puts the target at its first key's point from the start, so that its resting place agrees
    // with the track.
    target->localTranslate = kDeformTargetKeys[0].at;
    target->AttachController(path);
  }

  CountedRef<Node> point = MovingPoint();
  point->localTranslate = kDeformPointAt;
  if (auto* mover = NamedController<PointController>(point->FindByName("Quad corners"), "Corner mover")) {
    mover->phase = -kDeformStart;
    mover->pointLinearSpeeds[kMovedVertex] = kDeformPointSpeed;
  }
  return Group("Deformers row", {skin.Get(), arm.Get(), point.Get()});
}

CountedRef<Spatial> EffectsRow() {
  // The order matters: billboards are looked up on the first cube and spikes on the second, and
  // all three are indexed without a check, so at least three must come back. The vector keeps them
  // alive until the row is grouped.
  const std::vector<CountedRef<TriMesh>> cubes = PointEffectsCubes();
  if (auto* billboards = NamedEffect<EffectBillboard>(*cubes[0], kEffectsBillboardsName)) {
    billboards->sizeX = billboards->sizeY = kEffectsBillboardSizes[0].value;
    // One track per side, keyed alike: the squares grow as squares.
    billboards->AttachController(FloatTrack(kEffectsBillboardSizeTrack, EffectState::kFirstParameterId,
                                            kEffectsBillboardSizes));
    billboards->AttachController(FloatTrack(kEffectsBillboardHeightTrack, EffectState::kFirstParameterId + 1,
                                            kEffectsBillboardSizes));
  }
  if (auto* spikes = NamedEffect<EffectSpikes>(*cubes[1], kEffectsSpikesName)) {
    // The angle opens linearly from 0 at 8 s to 90 at 12 s, passing 45 at 10 s.
    spikes->AttachController(FloatTrack(kEffectsSpikesAngleTrack, EffectState::kFirstParameterId + 12,
                                        kEffectsSpikeAngles));
  }
  // The relief leaves texturing off: the scrolled picture right after it
  // must still show its texture.
  return Group("Effects row", {cubes[0].Get(), cubes[1].Get(), cubes[2].Get(), FadingFlares().Get(),
                               CurveMorph().Get(), LitBlobs().Get(), PictureRelief().Get(),
                               ScrolledPicture().Get()});
}

namespace {

// Camera k's keys, as kAnimationRestTimes says.
std::vector<PathKeyS> AnimationCameraPath(int row) {
  // This must equal the position AnimationScene gives the camera rig, or the track would pull the
  // camera away from its row.
  const Vector3f rest(0, -static_cast<float>(row) * kAnimationRowSpacing, kAnimationCameraZ);
  const float from = static_cast<float>(row) * kAnimationRowSeconds, to = from + kAnimationRowSeconds;
  // The span includes its start but not its end, so a rest at exactly 4 s belongs to row 1 alone.
  std::vector<float> rests;
  for (float t : kAnimationRestTimes)
    if (t >= from && t < to) rests.push_back(t);
  std::vector<PathKeyS> keys;
  // Everything below reads the first and the last rest, so a row without any gets a single key and
  // its camera stands still.
  if (rests.empty()) return {{from, rest}};
  float sign = 1.0f;
  // A swing at that time between rests that far apart.
  auto swing = [&](float seconds, float apart) {
    // The swing shrinks with the gap: rests 0.5 s apart give a third of the drift, 1.5 s or more
    // the whole of it. This keeps the camera from racing between close rests.
    keys.push_back({seconds, rest + kAnimationDrift * (sign * std::min(1.0f, apart / kAnimationFullSwingSeconds))});
    sign = -sign;
  };
  // A row's edge has a rest on one side only, so the distance is doubled, as if another rest lay
  // equally far beyond the edge. For row 0 the first rest is at 0.5 s, which counts as 1.0 apart
  // and gives two thirds of the drift: (1.2, 0.4, 1.0).
  swing(from, 2.0f * (rests.front() - from));
  for (size_t i = 0; i < rests.size(); ++i) {
    keys.push_back({rests[i], rest});
    // The swing falls midway between two rests: those at 2.0 and 2.5 s put one at 2.25 s. Keys are
    // therefore added in ascending time, and n rests make 2n + 1 keys, 11 for row 0.
    if (i + 1 < rests.size()) swing(0.5f * (rests[i] + rests[i + 1]), rests[i + 1] - rests[i]);
  }
  swing(to, 2.0f * (to - rests.back()));
  return keys;
}

}  // namespace

CountedRef<Node> AnimationScene() {
  CountedRef<Node> root(new Node);
  root->SetName("Animation scene");
  int32_t slot = 0;
  // Cameras and rows are added in separate loops so that the cameras take slots 0 to 2 and the
  // rows 3 to 5.
  for (int k = 0; k < kAnimationRowCount; ++k) {
    const float y = -static_cast<float>(k) * kAnimationRowSpacing;
    CountedRef<CameraNode> camera = CameraRig(kAnimationRows[k].camera, Vector3f(0, y, kAnimationCameraZ), 60);
    // Each track's own name: a key moved by name finds this one alone.
    FollowPath(camera.Get(), (std::string(kAnimationRows[k].camera) + " drift").c_str(), AnimationCameraPath(k));
    root->PutChild(slot++, camera.Get());
  }
  for (int k = 0; k < kAnimationRowCount; ++k) {
    CountedRef<Spatial> row = kAnimationRows[k].build();
    // This replaces whatever translation the builder left on the row's root, so builders must
    // place their children instead.
    row->localTranslate = Vector3f(0, -static_cast<float>(k) * kAnimationRowSpacing, 0);
    root->PutChild(slot++, row.Get());
  }
  // Set on the root, these two states cover the rows below it; the flares carry a depth state of
  // their own.
  auto* cull = new CullState;
  cull->enabled = false;
  root->AttachState(cull);
  root->AttachState(DepthTest());
  return root;
}

}  // namespace make_scene
