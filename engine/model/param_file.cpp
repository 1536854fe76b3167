/*
 * Keeps a file handle with a time offset and scale, as static fields or as keys of a file track,
 * and works out which file and local time are in effect. Setters filter or store the value, edit
 * the key at the given time when animated, and report the change; readers use the track while it
 * has keys and fall back to the static fields. Handles are tested on use as well as on setting,
 * because load only registers a patch that fills the field later. drop_rejected_files belongs
 * after that patching.
 */
#include "engine/model/param_file.h"

#include <cmath>
#include <new>
#include <string>

#include "engine/classes/class_ids.h"
#include "engine/io/field_io.h"
#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "engine/model/key.h"
#include "platform/debug.h"

namespace {

constexpr uint32_t kHeaderChunk = 0x1000;
constexpr uint32_t kFileChunk = 0x8000;
constexpr uint32_t kTimeChunk = 0x8001;
constexpr uint32_t kTrackChunk = 0x8002;

FileKeyC* file_key(ControllerC* track, int index) {
  return static_cast<FileKeyC*>(track->get_key(index));
}

void report_dropped(const char* name) {
  std::string line = "ParamFileC \"";
  line += name;
  line += "\": dropped a file its filters reject.\n";
  platform::debug_output(line.c_str());
}

}  // namespace

ParamFileC::ParamFileC() {
  // A virtual call in a constructor reaches ParamC's add_flags, not an override in a class derived
  // from this one.
  add_flags(kParamFile);
  create_controller(CONTROLLER_FILE);
}

// No controller is made here; copy or restore can bring one over, and load makes one when it meets
// a track chunk.
ParamFileC::ParamFileC(EditableC* source) : ParamC(source) { add_flags(kParamFile); }

ParamFileC::ParamFileC(GizmoC* parent, const char* name, SuperClassIdC super_class_filter,
                       ClassIdC class_filter, int id, int style, bool animatable)
    : ParamC(parent, name, id, style, animatable),
      super_class_filter_(super_class_filter),
      class_filter_(class_filter) {
  add_flags(kParamFile);
  create_controller(CONTROLLER_FILE);
}

ParamFileC::~ParamFileC() {}

ParamFileC* ParamFileC::create() { return new (std::nothrow) ParamFileC; }
ParamFileC* ParamFileC::create_from(EditableC* source) {
  return new (std::nothrow) ParamFileC(source);
}

ParamFileC* new_param_file(GizmoC* parent, const char* name, SuperClassIdC super_class_filter,
                           ClassIdC class_filter, int id, int style, bool animatable) {
  return with_controller(new (std::nothrow) ParamFileC(parent, name, super_class_filter,
                                                       class_filter, id, style, animatable));
}

void ParamFileC::assign(const ParamFileC& o, bool deep) {
  assign_base(o, deep);
  // The handle is copied as a bare pointer, and no reference is added for it.
  file_ = o.file_;
  super_class_filter_ = o.super_class_filter_;
  class_filter_ = o.class_filter_;
  time_offset_ = o.time_offset_;
  time_scale_ = o.time_scale_;
}

void ParamFileC::copy(const EditableC* other) {
  if (other != this) assign(*static_cast<const ParamFileC*>(other), true);
}

void ParamFileC::restore(const EditableC* other) {
  if (other != this) assign(*static_cast<const ParamFileC*>(other), false);
}

int ParamFileC::save(FileSaverC* saver) {
  FieldWriterC out(saver);
  // False keeps the controller out of the header chunk. It gets the track chunk below instead,
  // which is why load reads the header with CONTROLLER_NONE.
  out.keep(save_header(saver, false));
  if (controller_ && controller_->get_key_count() > 0) {
    out.begin(kTrackChunk, 1);
    out.save(controller_);
    out.end();
  }
  // Without a static file neither chunk is written, so on loading the filters, offset and scale
  // keep the values the object already has.
  if (file_) {
    out.begin(kFileChunk, 1);
    out.put(static_cast<uint32_t>(file_->get_save_index()));
    out.put(super_class_filter_.get_id());
    out.put(class_filter_.first());
    out.put(class_filter_.second());
    out.end();
    out.begin(kTimeChunk, 1);
    out.put(time_offset_);
    out.put(time_scale_);
    out.end();
  }
  return out.result();
}

int ParamFileC::load(FileLoaderC* loader) {
  return load_chunks(loader, [&](uint32_t id) {
    if (id == kHeaderChunk) return load_header(loader, CONTROLLER_NONE);
    if (id == kTrackChunk) return load_controller(loader, CONTROLLER_FILE);
    // An id that matches neither branch below reads nothing and just answers the reader's result.
    FieldReaderC in(loader);
    if (id == kFileChunk) {
      uint32_t index = in.get<uint32_t>();
      uint32_t super_class = in.get<uint32_t>();
      uint32_t first = in.get<uint32_t>();
      uint32_t second = in.get<uint32_t>();
      if (in.ok()) {
        // An index that names no handle (0xFFFFFFFF is -1) is reported by
        // the patching and leaves the field null.
        file_ = nullptr;
        // The patch holds the address of file_, so this object must stay where it is until the
        // patches are resolved.
        loader->add_patch(&file_, static_cast<int32_t>(index));
        super_class_filter_ = SuperClassIdC(super_class);
        class_filter_ = ClassIdC(first, second);
      }
    } else if (id == kTimeChunk) {
      int32_t offset = in.get<int32_t>();
      float scale = in.get<float>();
      if (in.ok()) {
        time_offset_ = offset;
        time_scale_ = scale;
      }
    }
    return in.result();
  });
}

int ParamFileC::get_type() { return 7; }
void ParamFileC::set_increment(float) {}
float ParamFileC::get_increment() { return 1.0f; }
bool ParamFileC::get_range(float*, float*) { return false; }

// Both filters must pass, and a zero filter lets its side through. The null, folder and importable
// tests come first because the later ones dereference. Callers count on this: once a file is
// accepted they use get_importable() without testing it.
bool ParamFileC::accepts(FileHandleC* file) {
  // A folder entry has no importable; the flag is checked as well, so a
  // folder never passes.
  if (!file || (file->get_flags() & kFileHandleFolder)) return false;
  ImportableC* importable = file->get_importable();
  if (!importable) return false;
  if (class_filter_ != NULL_CLASSID && class_filter_ != importable->get_class_id()) return false;
  return super_class_filter_.get_id() == 0 ||
         super_class_filter_ == importable->get_super_class_id();
}

// The flags without a call where get_flags is ParamC's: read every frame.
ControllerC* ParamFileC::keys() { return keyed_track(CONTROLLER_FILE, flags_of_kind<ParamFileC>()); }

// Needs at least one key, which keys() ensures, and keys in ascending time. With keys at 0, 10, 20
// and 30 and time 25, middle is 1 (10, not later, so low = 1), then 2 (20, not later, so low = 2);
// high is 3, the loop ends and the key at 20 answers.
FileKeyC* ParamFileC::step_key(ControllerC* track, int time) {
  const int n = track->get_key_count();
  // Times before the first key take that key's values, so the search below can assume an earlier
  // key exists.
  if (file_key(track, 0)->time() >= time) return file_key(track, 0);
  if (time >= file_key(track, n - 1)->time()) return file_key(track, n - 1);
  // The first key later than the time lies in (0, n - 1]; the one before it answers.
  int low = 0, high = n - 1;
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    if (file_key(track, middle)->time() > time) high = middle;
    else low = middle;
  }
  return file_key(track, low);
}

int ParamFileC::set_file(int time, FileHandleC* file) {
  // A rejected file turns into null, and that null is stored: setting a file the filters refuse
  // clears the current one.
  FileHandleC* taken = accepted(file);
  // animated_track, unlike keys(), also answers a track that is still empty, so the first key can
  // be added here.
  if (ControllerC* track = animated_track(CONTROLLER_FILE))
    edit_key(track, time, [taken](KeyC* key) { static_cast<FileKeyC*>(key)->set_file(taken); });
  // Written even when a key was edited, whereas the offset and scale setters change either the key
  // or the static field.
  file_ = taken;
  return report_change(time);
}

void ParamFileC::get_file_time(int time, FileHandleC** file, int* local_time) {
  FileHandleC* in_effect;
  int local;
  if (ControllerC* track = keys()) {
    track->evaluate_file(&in_effect, &local, time);
    in_effect = accepted(in_effect);
  } else {
    in_effect = accepted(file_);
    // Static case: time 100, offset 20 and scale 0.5 give (100 + 20) x 0.5 = 60. The sum is made
    // in 64 bits, since two large 32-bit values could overflow.
    local = file_local_time(static_cast<int64_t>(time) + time_offset_, time_scale_);
  }
  if (file) *file = in_effect;
  if (local_time) *local_time = local;
}

FileHandleC* ParamFileC::get_file(int time) {
  FileHandleC* file = nullptr;
  get_file_time(time, &file, nullptr);
  return file;
}

SuperClassIdC ParamFileC::get_super_class_filter() { return super_class_filter_; }
ClassIdC ParamFileC::get_class_filter() { return class_filter_; }
void ParamFileC::set_super_class_filter(SuperClassIdC filter) { super_class_filter_ = filter; }
void ParamFileC::set_class_filter(ClassIdC filter) { class_filter_ = filter; }

int ParamFileC::set_time_offset(int time, int offset) {
  if (ControllerC* track = animated_track(CONTROLLER_FILE))
    edit_key(track, time,
             [offset](KeyC* key) { static_cast<FileKeyC*>(key)->set_time_offset(offset); });
  else
    time_offset_ = offset;
  return report_change(time);
}

int ParamFileC::set_time_scale(int time, float scale) {
  if (ControllerC* track = animated_track(CONTROLLER_FILE))
    edit_key(track, time,
             [scale](KeyC* key) { static_cast<FileKeyC*>(key)->set_time_scale(scale); });
  else
    time_scale_ = scale;
  return report_change(time);
}

int ParamFileC::get_time_offset(int time) {
  ControllerC* track = keys();
  return track ? step_key(track, time)->time_offset() : time_offset_;
}

float ParamFileC::get_time_scale(int time) {
  ControllerC* track = keys();
  return track ? step_key(track, time)->time_scale() : time_scale_;
}

int ParamFileC::get_file_duration(int time, TimeContextC* time_context) {
  // File and scale must come from the same source: both from the static fields, or both from the
  // key in effect.
  FileHandleC* file = file_;
  float scale = time_scale_;
  if (ControllerC* track = keys()) {
    const FileKeyC* key = step_key(track, time);
    file = key->file();
    scale = key->time_scale();
  }
  // Tested before the division: a zero or NaN scale has no meaningful duration. For example, a
  // duration of 300 at scale 2 gives 150.
  if (!accepts(file) || scale == 0.0f || std::isnan(scale)) return -1;
  const int duration = file->get_importable()->get_duration(time_context);
  return file_scaled_duration(duration, scale);
}

// The importable's own start time, with neither offset nor scale applied; get_file_end does the
// same for the end.
float ParamFileC::get_file_start(int time, TimeContextC* time_context) {
  FileHandleC* file = get_file(time);
  return file ? file->get_importable()->get_start_time(time_context) : 0.0f;
}

float ParamFileC::get_file_end(int time, TimeContextC* time_context) {
  FileHandleC* file = get_file(time);
  return file ? file->get_importable()->get_end_time(time_context) : 0.0f;
}

// Sends at most one report: if keys at 10 and 40 both hold the file, the change is reported at 10.
// While the track has keys, the static file is not compared at all.
int ParamFileC::file_changed(FileHandleC* file) {
  if (!accepts(file)) return 0;
  if (ControllerC* track = keys()) {
    for (int i = 0; i < track->get_key_count(); ++i)
      if (file_key(track, i)->file() == file) return report_change(file_key(track, i)->time());
    return 0;
  }
  return file_ == file ? report_change(0) : 0;
}

// Makes the same choice as get_file_time, keys first and the static file otherwise, so a static
// file hidden by keys gets no reference here.
void ParamFileC::add_file_references() {
  if (ControllerC* track = keys()) {
    for (int i = 0; i < track->get_key_count(); ++i)
      if (FileHandleC* file = accepted(file_key(track, i)->file())) file->add_reference();
  } else if (FileHandleC* file = accepted(file_)) {
    file->add_reference();
  }
}

void ParamFileC::drop_rejected_files() {
  if (file_ && !accepts(file_)) {
    report_dropped(get_name());
    file_ = nullptr;
  }
  // Only a file track holds file keys.
  if (!controller_ || controller_->get_type() != CONTROLLER_FILE) return;
  // Walks the stored track whether or not the animated flag is set, since the flag could be turned
  // on later and bring these keys into use.
  for (int i = 0; i < controller_->get_key_count(); ++i) {
    FileKeyC* key = file_key(controller_, i);
    if (key->file() && !accepts(key->file())) {
      report_dropped(get_name());
      // Only the file is cleared; the key is not removed. This is a direct write, with no undo
      // pair and no report to the parent.
      key->set_file(nullptr);
    }
  }
}
