/*
 * Wraps one nested composition, made with the object or cloned from a source, and forwards
 * copying, storing, initialising and the questions about its size and length to it. Creating the
 * composition can fail without an exception and leave null, in which case load answers 5 and the
 * duration and end time are 0. Counting and fetching file references use the same walk, so indices
 * match the count as long as the composition is not changed in between.
 */
#include "plugins/scene/scene_import.h"

#include <cstdio>
#include <new>

#include "engine/classes/class_ids.h"
#include "engine/model/controller.h"
#include "engine/model/effect.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/gizmo.h"
#include "engine/model/key.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/scene.h"

namespace {

constexpr uint32_t kSceneChunk = 0x1000;

// Every file the composition's file parameters name, in walk order, until
// visit answers false.
template <class Visit>
void for_each_file_reference(SceneC* scene, Visit visit) {
  for_each_file_param(scene, [&](ParamFileC* param) {
    ControllerC* track = param->get_controller();
    // Only a file track holds file keys; a stored track of another type is never used.
    if ((param->get_flags() & kParamAnimated) && track && track->get_type() == CONTROLLER_FILE) {
      // Keys without a file are skipped, and a file named by two keys is visited twice. A file
      // track without keys yields nothing; it does not fall back to the file at time 0.
      for (int k = 0; k < track->get_key_count(); ++k) {
        FileHandleC* file = static_cast<FileKeyC*>(track->get_key(k))->get_file();
        if (file && !visit(file)) return false;
      }
      return true;
    }
    FileHandleC* file = param->get_file(0);
    return !file || visit(file);
  });
}

char info_buffer[256];

}  // namespace

float scene_end_time(SceneC* scene) {
  // Multiplies in 64 bits before dividing, since a length of 20000000 with c 256 already exceeds
  // 32 bits. The fraction is dropped: length 1000 with c 300 gives 300000 / 256 = 1171.
  const int64_t ticks = int64_t(scene->get_length()) * scene->get_c() / 256;
  return float(ticks);
}

SceneImportC::SceneImportC() : scene_(new (std::nothrow) SceneC) {}

SceneImportC::SceneImportC(EditableC* source) : SceneFileC(source), scene_(nullptr) {
  // A source of another class, a source without a composition and a failed clone all end in a new,
  // empty composition.
  auto* other = dynamic_cast<SceneImportC*>(source);
  if (other && other->scene_) scene_ = static_cast<SceneC*>(other->scene_->clone());
  if (!scene_) scene_ = new (std::nothrow) SceneC;
}

SceneImportC::~SceneImportC() {
  if (scene_) scene_->release();
}

SceneImportC* SceneImportC::create() { return new (std::nothrow) SceneImportC; }
SceneImportC* SceneImportC::create_from(EditableC* source) { return new (std::nothrow) SceneImportC(source); }

void SceneImportC::copy(const EditableC* other) {
  const SceneImportC* o = static_cast<const SceneImportC*>(other);
  // Copies into this object's own composition. The pointer is set only in the constructors, so one
  // handed out by get_scene still names the same composition afterwards.
  if (o != this && scene_ && o->scene_) scene_->copy(o->scene_);
}

void SceneImportC::restore(const EditableC* other) {
  const SceneImportC* o = static_cast<const SceneImportC*>(other);
  if (o != this && scene_ && o->scene_) scene_->restore(o->scene_);
}

int SceneImportC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  out.begin(kSceneChunk, 1);
  if (scene_) out.save(scene_);
  out.end();
  return out.result();
}

int SceneImportC::load(FileLoaderC* loader) {
  if (!scene_) return 5;
  return for_each_chunk(loader, [&] {
    // A chunk with another id or version answers 0 and does not reach the composition, so a new
    // version written by save needs a matching case here.
    return loader->get_chunk_id() == kSceneChunk && loader->get_chunk_version() == 1 ? scene_->load(loader) : 0;
  });
}

const char* SceneImportC::get_file_name() { return scene_ ? scene_->get_name() : ""; }
bool SceneImportC::import_file(const char*, FileInterfaceC*) { return false; }

bool SceneImportC::create_new(void*) {
  if (scene_) scene_->set_name("Scene");
  return true;
}

bool SceneImportC::show_properties(DeviceContextC*, TimeContextC*, void*) { return true; }
bool SceneImportC::is_animated() { return true; }

int SceneImportC::initialize(int reason, DeviceContextC* devices, TimeContextC* time_context) {
  return scene_ ? scene_->initialize_effects(reason, devices, time_context) : 0;
}

int SceneImportC::get_file_reference_count() {
  int count = 0;
  for_each_file_reference(scene_, [&](FileHandleC*) {
    ++count;
    return true;
  });
  return count;
}

FileHandleC* SceneImportC::get_file_reference(int index) {
  FileHandleC* found = nullptr;
  if (index < 0) return nullptr;
  for_each_file_reference(scene_, [&](FileHandleC* file) {
    // Counts index down to the wanted file. For index 2 the first two visits lower it to 0 and go
    // on, and the third is taken and stops the walk. An index past the end leaves null.
    if (index-- > 0) return true;
    found = file;
    return false;
  });
  return found;
}

SuperClassIdC SceneImportC::get_super_class_id() { return IMPORTABLE_SUPERCLASS_ID; }
ClassIdC SceneImportC::get_class_id() { return CLASS_SCENE_IMPORT; }
const char* SceneImportC::get_class_name() { return "Scene"; }

// The objects share one buffer, so the text holds only until the next call, on whichever object,
// writes to it.
const char* SceneImportC::info_text() {
  if (scene_)
    std::snprintf(info_buffer, sizeof info_buffer, "%d x %d, %d layers", scene_->get_layout_width(),
                  scene_->get_layout_height(), scene_->get_layer_count());
  return info_buffer;
}

void SceneImportC::prepare_frame(int, DeviceContextC*, TimeContextC*) {}
// The length as it stands, unlike get_end_time, which scales it: length 1000 with c 512 gives 1000
// here and 2000 there.
int SceneImportC::get_duration(TimeContextC*) { return scene_ ? scene_->get_length() : 0; }
float SceneImportC::get_start_time(TimeContextC*) { return 0.0f; }
float SceneImportC::get_end_time(TimeContextC*) { return scene_ ? scene_end_time(scene_) : 0.0f; }
ClassIdC SceneImportC::get_default_effect_class() { return CLASS_SCENE_EFFECT; }
// False even for the object itself, so a comparison through this method does not treat two nested
// compositions as the same.
bool SceneImportC::equals(const ImportableC*) { return false; }
SceneC* SceneImportC::get_scene() { return scene_; }
