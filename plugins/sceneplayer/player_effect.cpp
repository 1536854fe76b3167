/*
 * Draws the scene held by the "Attributes" gizmo into the layer rectangle and keeps the parameter
 * set in step with the chosen scene. A change of the scene parameter travels from the attributes
 * gizmo to on_scene_changed and take_scene, which either keeps a loaded set or fills it anew by
 * export_parameters. A frame goes from render through evaluate, which turns the gizmo values at
 * that time into members, to draw_scene. Both export and drawing publish a PlayerContext that
 * carries the set. A live effect owns its gizmos and set, while a snapshot borrows them until
 * own_parts replaces them.
 */
#include "plugins/sceneplayer/player_effect.h"

#include <cmath>
#include <new>

#include "devices/opengl/gl_start.h"
#include "engine/classes/class_ids.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "plugins/sceneplayer/param_set.h"
#include "plugins/sceneplayer/scene_importer.h"
#include "plugins/sceneplayer/scene_time.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/player_context.h"
#include "scenegraph/math/constants.h"
#include "scenegraph/render/opengl_renderer.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/scene_update.h"

// The last entry names the device class that render looks up in the device context before it
// draws.
constexpr PluginClass::ClassInfoS KVOPlayerDescC::info{
    PluginClass::CLASS_TYPE_EFFECT,
    CLASS_KVO_PLAYER_EFFECT,
    SuperClassIdC(class_ids::kSuperEffect),
    "ZRK KVO Player",
    "ZRK KVO Player Effect",
    "res://KVOPlayerHelp.html",
    nullptr,
    0,
    &PluginClass::kOpenGLDeviceClassId,
};

namespace {

// Constant initialization makes the descriptor usable before dynamic initializers run;
// kvo_player_desc hands out its address.
constinit KVOPlayerDescC kvo_player_descriptor;

// These ids are part of the file format: save writes them and load switches on them, so a changed
// value makes stored chunks go unrecognized.
constexpr uint32_t kEffectChunk = 0x1000;
constexpr uint32_t kLastTimeChunk = 0x1500;
constexpr uint32_t kTransformChunk = 0x2000;
constexpr uint32_t kAttributesChunk = 0x3000;
constexpr uint32_t kParamSetChunk = 0x4000;

// Only the starting size; draw_scene sets the viewport's size before it draws.
constexpr int kRendererWidth = 320, kRendererHeight = 200;

// The cast is guarded by the type number alone, so P and kType must belong together: 1 with
// ParamIntC, 3 with ParamVector2C, 7 with ParamFileC.
template <class P, int kType>
P* param_of(ParamGizmoC* gizmo, int id) {
  ParamC* param = gizmo ? gizmo->find_param(id) : nullptr;
  return param && param->get_type() == kType ? static_cast<P*>(param) : nullptr;
}

// The value passed in doubles as the default: without a parameter of the right type it comes back
// unchanged, so a missing KVO_SIZE yields 320 x 200 in evaluate.
Vector2C vector_at(ParamGizmoC* gizmo, int id, int time, Vector2C value) {
  if (auto* param = param_of<ParamVector2C, 3>(gizmo, id)) param->get_value(time, &value);
  return value;
}

// A missing parameter reads as 0, which means the first camera for KVO_CAMERA and default render
// states for KVO_OVERRIDE_STATE.
int int_at(ParamGizmoC* gizmo, int id, int time) {
  int value = 0;
  if (auto* param = param_of<ParamIntC, 1>(gizmo, id)) param->get_value(time, &value);
  return value;
}

// |x / y|, or 1 when either is 0.
float aspect_of(const Vector2C& v) { return v.x == 0 || v.y == 0 ? 1.0f : std::fabs(v.x / v.y); }

// The KVO scene behind "Scene" at that time; the filter keeps other files
// out, and the class is checked again for a file patched in by others.
KVOSceneImporterC* scene_at(ParamGizmoC* attributes, int time) {
  auto* param = param_of<ParamFileC, 7>(attributes, KVO_SCENE);
  FileHandleC* file = param ? param->get_file(time) : nullptr;
  ImportableC* importable = file ? file->get_importable() : nullptr;
  if (!importable || importable->get_class_id() != CLASS_KVO_SCENE_IMPORT) return nullptr;
  return static_cast<KVOSceneImporterC*>(importable);
}

// The current matrix of that kind into the context's record of it.
void record_matrix(PlayerContext* context, GLenum which, PlayerContext::Matrix into) {
  // OpenGL returns its 16 floats column by column, hence the transposed form handed to the
  // context.
  Matrix4f transposed;
  glGetFloatv(which, transposed.m);
  context->SetMatrixFromTransposed(into, transposed);
}

}  // namespace

DataBlockC* KVOPlayerDescC::create() { return new (std::nothrow) KVOPlayerEffectC; }
PluginClass::ClassDescC* kvo_player_desc() { return &kvo_player_descriptor; }

KVOPlayerEffectC::KVOPlayerEffectC()
    : params_(new_kvo_param_set(this)), renderer_(new (std::nothrow) VindOGLRenderer(kRendererWidth, kRendererHeight)) {
  // The order is fixed: transform_gizmo() casts entry 0 and attributes_gizmo() casts entry 1
  // without a check.
  gizmos_.adopt({new (std::nothrow) KVOTransformGizmoC(this), new (std::nothrow) KVOAttributesGizmoC(this)});
}

// Starts without gizmos, set or renderer and owns none of them; restore fills in the source's.
KVOPlayerEffectC::KVOPlayerEffectC(EditableC* source) : EffectC(source), gizmos_(false), owns_params_(false) {}

KVOPlayerEffectC::~KVOPlayerEffectC() {
  // A borrowed set belongs to the snapshot's source and must not be released here; the renderer is
  // reference counted and needs no step.
  if (owns_params_ && params_) params_->release();
}

KVOPlayerEffectC* KVOPlayerEffectC::create() { return new (std::nothrow) KVOPlayerEffectC; }
KVOPlayerEffectC* KVOPlayerEffectC::create_from(EditableC* source) {
  return new (std::nothrow) KVOPlayerEffectC(source);
}

// Leaves parts that are already owned alone, so calling it on a live effect is cheap. A borrowed
// set pointer is simply overwritten, since its owner releases it. A renderer already held stays,
// even one taken over by restore; only a missing one is made.
bool KVOPlayerEffectC::own_parts() {
  if (!gizmos_.owned() || gizmos_.count() != 2)
    gizmos_.adopt({new (std::nothrow) KVOTransformGizmoC(this), new (std::nothrow) KVOAttributesGizmoC(this)});
  if (!owns_params_) {
    params_ = new_kvo_param_set(this);
    owns_params_ = true;
  }
  if (!renderer_) renderer_ = new (std::nothrow) VindOGLRenderer(kRendererWidth, kRendererHeight);
  return transform_gizmo() && attributes_gizmo() && params_ && renderer_;
}

void KVOPlayerEffectC::copy(const EditableC* other) {
  const KVOPlayerEffectC& o = *static_cast<const KVOPlayerEffectC*>(other);
  if (&o == this) return;
  EffectC::copy(other);
  // A snapshot copies into parts of its own, never into the ones it shares.
  if (!own_parts()) return;
  gizmos_.copy_each(o.gizmos_);
  if (o.params_) params_->copy(o.params_);
  // The set's copy brings the source's owner along; without this, groups made later would report
  // to the other effect.
  params_->set_owner(this);
  last_time_ = o.last_time_;
  // With the scene pointer carried over, on_scene_changed sees no difference for the same scene
  // and does not clear and re-export the set just copied.
  scene_ = o.scene_;
}

void KVOPlayerEffectC::restore(const EditableC* other) {
  const KVOPlayerEffectC& o = *static_cast<const KVOPlayerEffectC*>(other);
  if (&o == this) return;
  EffectC::restore(other);
  gizmos_.restore_fixed(o.gizmos_, is_snapshot());
  if (is_snapshot()) {
    // A snapshot may own a set by now, made by own_parts during a copy or load; it is released
    // before the pointer is replaced.
    if (owns_params_ && params_) params_->release();
    params_ = o.params_;
    owns_params_ = false;
    renderer_ = o.renderer_;
  } else if (params_ && o.params_) {
    params_->restore(o.params_);
    params_->set_owner(this);
  }
  last_time_ = o.last_time_;
  scene_ = o.scene_;
  // Tells take_scene to keep the restored set at the next new scene instead of exporting over it.
  loaded_ = true;
}

int KVOPlayerEffectC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kEffectChunk, 1);
  if (out.ok()) out.keep(EffectC::save(saver));
  out.end();
  out.begin(kLastTimeChunk, 1);
  out.put(static_cast<int32_t>(last_time_));
  out.end();
  const std::pair<uint32_t, EditableC*> parts[] = {
      {kTransformChunk, transform_gizmo()}, {kAttributesChunk, attributes_gizmo()}, {kParamSetChunk, params_}};
  for (const auto& [chunk, part] : parts) {
    out.begin(chunk, 1);
    // A missing part still gets its chunk, with nothing inside.
    if (part) out.save(part);
    out.end();
  }
  return out.result();
}

int KVOPlayerEffectC::load(FileLoaderC* loader) {
  // The chunk handlers below use the gizmos and the set without null checks, which this call makes
  // possible.
  if (!own_parts()) return 5;
  bool set_read = false;
  const int result = for_each_version1_chunk(loader, [&](uint32_t id) {
    switch (id) {
      case kEffectChunk:
        return EffectC::load(loader);
      case kLastTimeChunk: {
        FieldReaderC in(loader);
        const int32_t time = in.get<int32_t>();
        // A failed read leaves the previous time in place.
        if (in.ok()) last_time_ = time;
        return in.result();
      }
      case kTransformChunk:
        return transform_gizmo()->load(loader);
      case kAttributesChunk:
        return attributes_gizmo()->load(loader);
      case kParamSetChunk:
        // A second set would free the first one's parameters, whose file
        // fields may already wait on the reader's patches.
        if (set_read) return 5;
        set_read = true;
        // Every failure of the set is reported as 5, while the base and the gizmos pass their own
        // codes on.
        return params_->load(loader) == 0 ? 0 : 5;
    }
    return 0;
  });
  if (result != 0) return result;
  loaded_ = true;
  return 0;
}

int KVOPlayerEffectC::get_gizmo_count() {
  // May replace scene_ and refill params_, so it has to run before the sum is taken. With three
  // groups the answer is 5, and get_gizmo maps indices 2 to 4 to display positions 0 to 2.
  if (KVOAttributesGizmoC* attributes = attributes_gizmo()) attributes->notify_changed(KVO_SCENE, last_time_);
  return 2 + (scene_ && params_ ? params_->get_gizmo_count() : 0);
}

GizmoC* KVOPlayerEffectC::get_gizmo(int index) {
  if (index < 2) return gizmos_.at(index);
  KVOParamGizmoC* group = scene_ && params_ ? params_->get_gizmo(index - 2) : nullptr;
  if (group) group->set_parent(this);
  return group;
}

ClassIdC KVOPlayerEffectC::get_class_id() { return CLASS_KVO_PLAYER_EFFECT; }
const char* KVOPlayerEffectC::get_class_name() { return "ZRK KVO Player"; }

void KVOPlayerEffectC::set_default_file(int time, FileHandleC* file) {
  auto* scene = param_of<ParamFileC, 7>(attributes_gizmo(), KVO_SCENE);
  if (!scene) return;
  UndoC* undo = get_undo();
  // The receiver the parameter had before is kept and put back after the edit.
  UndoC* previous = undo ? scene->begin_edit(undo) : nullptr;
  scene->set_file(time, file);
  if (undo) scene->set_undo(previous);
}

ParamC* KVOPlayerEffectC::get_tool_param(int tool) {
  KVOTransformGizmoC* transform = transform_gizmo();
  if (!transform) return nullptr;
  if (tool == 1) return transform->find_param(KVO_POSITION);
  if (tool == 3) return transform->find_param(KVO_SCALE);
  return nullptr;
}

bool KVOPlayerEffectC::hit_test(const Vector2C& p) {
  // Tests against the rectangle of the last evaluate, whose normalized order makes min the lower
  // bound on both axes.
  return p.x >= layer_rect_.min.x && p.x <= layer_rect_.max.x && p.y >= layer_rect_.min.y && p.y <= layer_rect_.max.y;
}

int KVOPlayerEffectC::initialize(int, DeviceContextC*, TimeContextC* time_context) {
  // export_parameters runs outside a frame and gets no time context passed in; it uses this copy.
  sceneplayer::adopt_time_context(time_context);
  // Has to come before the capability probe, which needs the OpenGL entry points loaded.
  opengl::gl_start();
  if (renderer_) renderer_->InitializeCapabilities();
  return 0;
}

RectC KVOPlayerEffectC::get_bbox() { return layer_rect_; }
Matrix2C* KVOPlayerEffectC::get_corners() { return &layer_matrix_; }
VindOGLRenderer* KVOPlayerEffectC::get_renderer() { return renderer_.Get(); }
void KVOPlayerEffectC::set_renderer(VindOGLRenderer* renderer) {
  if (renderer) renderer_ = renderer;
}

void KVOPlayerEffectC::on_scene_changed(int time) {
  KVOSceneImporterC* scene = scene_at(attributes_gizmo(), time);
  // Comparing pointers makes repeated notifications harmless: get_gizmo_count sends one on every
  // call, and an export each time would discard the parameters in the set.
  if (scene != scene_) take_scene(scene);
}

void KVOPlayerEffectC::take_scene(KVOSceneImporterC* scene) {
  scene_ = scene;
  if (!scene) {
    if (params_) params_->clear();
    return;
  }
  if (auto* camera = param_of<ParamIntC, 1>(attributes_gizmo(), KVO_CAMERA)) {
    UndoC* undo = get_undo();
    UndoC* previous = undo ? camera->begin_edit(undo) : nullptr;
    camera->clear_labels();
    const int count = scene->get_camera_count();
    for (int i = 0; i < count; ++i) {
      CameraNode* node = scene->get_camera(i);
      // A missing node or name still takes an empty label, so label numbers stay equal to camera
      // indices.
      const char* name = node ? node->GetName() : nullptr;
      camera->add_label(i, name ? name : "");
    }
    // One past the last camera is allowed; it draws nothing.
    camera->set_min_max(0, count);
    if (undo) camera->set_undo(previous);
  }
  // The flag is used up by one new scene: the first after a load or restore keeps the set, the
  // next one exports again.
  if (loaded_) {
    // The stored set stands for the scene it was exported from.
    loaded_ = false;
    return;
  }
  export_parameters();
}

void KVOPlayerEffectC::export_parameters() {
  if (!params_) return;
  // Cleared before the root is looked up, so a scene without a root leaves an empty set and not
  // the previous scene's groups.
  params_->clear();
  CountedRef<Node> root = scene_ ? scene_->get_root() : CountedRef<Node>();
  if (!root) return;
  PlayerContext context;
  context.InitForExport(nullptr, sceneplayer::own_time_context());
  context.parameterSet = params_;
  {
    // Published only until the end of this block, which covers the whole export.
    PlayerContextScope published(&context);
    sceneplayer::begin_timing_pass();
    ObjectStream stream;
    stream.Insert(root.Get());
    stream.RegisterAll();
    stream.ExportParameters(&context);
  }
  // Must follow the export, because a group's flag depends on all of its parameters.
  params_->update_hidden_flags();
}

void KVOPlayerEffectC::evaluate(int t, int* camera_index) {
  const Vector2C scale = vector_at(transform_gizmo(), KVO_SCALE, t, Vector2C(1, 1));
  const Vector2C position = vector_at(transform_gizmo(), KVO_POSITION, t, Vector2C(0, 0));
  size_ = vector_at(attributes_gizmo(), KVO_SIZE, t, Vector2C(320, 200));
  Matrix2C scaling, moving;
  scaling.set_scale(scale);
  moving.set_translation(position);
  layer_matrix_ = scaling * moving;
  Vector2C low = size_ * -0.5f, high = size_ * 0.5f;
  low *= layer_matrix_;
  high *= layer_matrix_;
  // A negative scale swaps the corners: 320 x 200 at scale (-1, 1) and position (0, 0) gives low
  // (160, -100) and high (-160, 100), which become x from -160 to 160 again.
  layer_rect_ = RectC(low, high).normalized();
  corners_[0] = Vector2C(-size_.x, -size_.y);
  corners_[1] = Vector2C(size_.x, -size_.y);
  corners_[2] = Vector2C(size_.x, size_.y);
  corners_[3] = Vector2C(-size_.x, size_.y);
  *camera_index = int_at(attributes_gizmo(), KVO_CAMERA, t);
  scene_ = scene_at(attributes_gizmo(), t);
  // Taken from the scale, not the size: (2, 1) gives 2, the sign is dropped and a zero component
  // gives 1. Only the perspective branch of draw_scene uses it.
  scale_aspect_ = aspect_of(scale);
}

int KVOPlayerEffectC::render(int t, DeviceContextC* devices, TimeContextC* time_context) {
  // Attributes, client arrays and both matrices: nothing of the scene's
  // state reaches the layers drawn after it.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // get_gizmo_count resolves the scene at this time later on.
  last_time_ = t;
  int camera_index = 0;
  evaluate(t, &camera_index);
  DeviceInterfaceC* device = devices ? devices->find_by_class(PluginClass::kOpenGLDeviceClassId) : nullptr;
  auto* viewport = device ? static_cast<ViewportInterfaceC*>(device->query_interface(VIEWPORT_SUPERCLASS_ID)) : nullptr;
  // Without a viewport nothing is drawn, but evaluate has already refreshed the rectangle and
  // matrix that get_bbox, get_corners and hit_test use.
  if (viewport && renderer_) {
    PlayerContext context;
    context.InitForRender(static_cast<GraphicsDeviceC*>(device), time_context, devices);
    context.SetTicks(t);
    context.parameterSet = params_;
    PlayerContextScope published(&context);
    if (scene_) draw_scene(&context, t, camera_index, viewport);
  }
  // Each stack is popped under its own mode, whatever mode drawing left behind. The attribute pop
  // comes last and also brings back the caller's matrix mode. draw_scene may return early, so
  // these pops stay here, on the single way out.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
  return 0;
}

void KVOPlayerEffectC::draw_scene(PlayerContext* context, int t, int camera_index, ViewportInterfaceC* viewport) {
  const float s = context->time;
  CountedRef<Node> root = scene_->get_root();
  if (!root) return;
  // Runs before the camera lookup, so the scene advances to this time even when the index names no
  // camera.
  UpdateScene(root.Get(), s);
  CameraNode* node = scene_->get_camera(camera_index);
  Camera* camera = node ? node->GetCamera() : nullptr;
  if (!camera) return;
  camera->Update(s);
  // The field of view is in degrees. For 90 this is tan(45°) = 1; an orthographic camera with
  // target distance 100 and size 320 x 200 then gets k = 100 and n = 100 / 1.6 = 62.5.
  const float half_fov = std::tan(camera->fov * DEG_TO_RAD * 0.5f);
  if (camera->orthographic) {
    const float k = half_fov * camera->targetDistance;
    const float n = k / aspect_of(size_);
    viewport->set_ortho(&layer_rect_, -k, k, n, -n, camera->clipNear, camera->clipFar);
  } else {
    viewport->set_perspective(&layer_rect_, 2.0f * std::atan(half_fov) * RAD_TO_DEG, scale_aspect_, camera->clipNear,
                              camera->clipFar);
  }
  record_matrix(context, GL_PROJECTION_MATRIX, PlayerContext::PROJECTION);
  // apply_camera_view multiplies into whichever matrix is current, so the model-view mode is
  // selected after the viewport's projection call.
  glMatrixMode(GL_MODELVIEW);
  renderer_->SetCamera(camera);
  // The camera's streamed screen size means nothing here: the viewport's.
  renderer_->SetFrameSize(viewport->get_width(), viewport->get_height());
  apply_camera_view(*camera);
  context->eyePosition[0] = camera->location.x;
  context->eyePosition[1] = camera->location.y;
  context->eyePosition[2] = camera->location.z;
  context->eyePosition[3] = 1.0f;
  // Read before any object is drawn, while the matrix holds the view without an object's own
  // transform.
  record_matrix(context, GL_MODELVIEW_MATRIX, PlayerContext::VIEW);
  // The depth range covers the clip planes' share of the frustum: with frustum 10 to 110 and clip
  // planes 10 to 60 it is 0 to 0.5. A span of 0 is replaced by 1 to avoid dividing by zero.
  float range = camera->frustumFar - camera->frustumNear;
  if (range == 0) range = 1.0f;
  glDepthRange((camera->clipNear - camera->frustumNear) / range, (camera->clipFar - camera->frustumNear) / range);
  const bool keep_states = int_at(attributes_gizmo(), KVO_OVERRIDE_STATE, t) != 0;
  // Kept states are library state; the CgFX state remembered may be a
  // scene's that is gone since.
  renderer_->cgfxState = nullptr;
  renderer_->EnableVertexArrays();
  // Called on every frame, with false too, so a lock from an earlier frame does not carry over.
  // The default states and the final shader unbinding are skipped under the same flag.
  renderer_->LockStates(keep_states);
  if (!keep_states) renderer_->ApplyDefaultStates();
  if (renderer_->OpenFrame()) {
    renderer_->DrawSubtree(root.Get());
    renderer_->CloseFrame();
  }
  if (!keep_states) renderer_->UnbindShaders();
  // The renderer outlives the frame and can be shared with snapshots, so it must not keep a
  // pointer to this scene's camera.
  renderer_->SetCamera(nullptr);
  glDepthRange(0.0, 1.0);
}

// Fixed-function OpenGL multiplies on the right, so the calls act on a vertex in reverse: the move
// by -location first, then the roll, the turn into the camera's axes and, for a TARGET camera, the
// axis rotation last. Reordering the calls changes the view.
void apply_camera_view(const Camera& camera) {
  Vector3f d = -camera.direction;
  Vector3f u = camera.up;
  d.NormalizeIfLonger(1e-6f);
  u.NormalizeIfLonger(1e-6f);
  const Vector3f r = Vector3f::NormalizedCross(d, u);
  // Crossing again makes u' perpendicular to d even if the camera's up vector leans: d = (0, 0, 1)
  // and u = (0, 0.6, 0.8) give u' = (0, 1, 0).
  const Vector3f u2 = Vector3f::NormalizedCross(r, d);
  const bool target = camera.type == Camera::TARGET;
  if (target) {
    // Axis 2 needs no turn unless flipped, and a value outside 0 to 2 adds none.
    switch (camera.viewAxis) {
      case 0:
        if (camera.viewFlip) glRotatef(90.0f, 0.0f, -1.0f, 0.0f);
        else glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
        break;
      case 1:
        if (camera.viewFlip) glRotatef(180.0f, 0.0f, 0.0f, 1.0f);
        glRotatef(90.0f, -1.0f, 0.0f, 0.0f);
        break;
      case 2:
        if (camera.viewFlip) glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        break;
    }
  }
  // Rows r, u' and d, in OpenGL's column order.
  const float rows[16] = {r.x, u2.x, d.x, 0.0f, r.y, u2.y, d.y, 0.0f, r.z, u2.z, d.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  glMultMatrixf(rows);
  // The roll, in degrees, is negated except for a flipped TARGET camera; the flip of other camera
  // types is ignored. Its axis d is in scene coordinates because the roll acts before the turn
  // into camera axes.
  const float roll = target && camera.viewFlip ? camera.roll : -camera.roll;
  glRotatef(roll, d.x, d.y, d.z);
  glTranslatef(-camera.location.x, -camera.location.y, -camera.location.z);
}

int KVOAttributesGizmoC::notify_changed(int param_id, int time) {
  const bool scene = param_id == KVO_SCENE;
  EffectC* parent = get_parent();
  // The class id check is what makes the cast valid. The effect is told before the base class, so
  // whatever the base call reaches finds the labels and the set already updated.
  if (scene && parent && parent->get_class_id() == CLASS_KVO_PLAYER_EFFECT)
    static_cast<KVOPlayerEffectC*>(parent)->on_scene_changed(time);
  GizmoC::notify_changed(param_id, time);
  return scene ? 1 : 0;
}
