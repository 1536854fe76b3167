// make_demo [--key TRACK INDEX SECONDS] OUTPUT: writes the composition the
// player embeds ("DMO"/"DEMO") through the system's own save code: layout,
// colour, tempo, the music file name, the OpenGL device entry and the layers
// of every plug-in section.
//
// --key writes a variant: key INDEX (from 0) of the scene track named TRACK
// moves to SECONDS of its scene's time before the scene is stored, all else
// alike. The build fails when no shown scene has such a key.
//
// Adding a section: write tools/make_demo/demo_<section>.cpp with a function
// `bool add_<section>(demo::DemoC& demo)` that adds its layers through
// demo.add_layer and demo.add_effect (see demo.h), and register it in that
// file with QB_DEMO_SECTION(<order>, add_<section>). Lower orders lie on top.
// Keep the top-left kFreeCorner square free of drawing, keep the layers
// within the section's act, and answer false only for a real fault (the
// build then fails).
//
// Adding an act (a section alone on screen after the acts before it): add
// its entry to ActE and kActs in demo.h, add its seconds to QB_DEMO_SECONDS
// in resources/CMakeLists.txt (demo.h checks the sum, and the music follows),
// and span the section's layers over demo::act(ActE::<act>): a layer from
// its start to its end, effect times counting from the layer's start, as
// demo_showcase.cpp does. Put the facts a capture test checks (keys, cuts,
// times in the act) in a demo_<section>.h beside it.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/classes/class_family.h"
#include "engine/classes/class_ids.h"
#include "engine/classes/class_registry.h"
#include "engine/devices/device_context.h"
#include "engine/devices/device_interface.h"
#include "engine/player/document.h"
#include "engine/model/effect.h"
#include "engine/model/file_list.h"
#include "engine/model/gizmo.h"
#include "engine/model/layer.h"
#include "engine/model/param_file.h"
#include "engine/model/param_kinds.h"
#include "engine/player/player.h"
#include "engine/model/scene.h"
#include "engine/model/time_segment.h"
#include "platform/message_box.h"
#include "plugins/image/image_importers.h"
#include "scenegraph/animation/scalar_vind_controllers.h"
#include "scenegraph/core/object_stream.h"
#include "tools/common/help.h"
#include "tools/common/shell_classes.h"
#include "tools/make_demo/demo.h"
#include "tools/make_scene/scene_composition.h"

namespace demo {
namespace {

constexpr int kBpm = 120;
constexpr int kTempoB = 4;
constexpr int kTempoC = 2;
constexpr int kTempoD = 4;
constexpr double kTicksPerSecond = 256.0 * kBpm * kTempoB / 60.0;

struct SectionS {
  int order;
  const char* name;
  SectionF run;
};

std::vector<SectionS>& sections() {
  static std::vector<SectionS> list;
  return list;
}

// Active from start to end of its owner's time: offset start, one key pair.
bool set_span(TimeSegmentC* segment, int32_t start, int32_t end) {
  if (!segment || end <= start) return false;
  segment->set_offset(start);
  return segment->add_key(start) && segment->add_key(end);
}

// The one key that --key moves, and whether a scene had it.
struct KeyMoveS {
  std::string track;
  int32_t index = -1;
  float seconds = 0.0f;
  bool moved = false;
};
KeyMoveS& key_move() {
  static KeyMoveS move;
  return move;
}

// Moves the key asked for when a track of the scene under root holds it.
// Tracks hang off scene objects as controllers, which a name lookup does not
// enter: the stream's registration walk reaches every one.
void move_key(Object* root) {
  KeyMoveS& move = key_move();
  if (move.track.empty() || move.moved || root == nullptr) return;
  ObjectStream stream;
  stream.Insert(root);
  stream.RegisterAll();
  for (Object* object : stream.Registered()) {
    auto* track = dynamic_cast<KeyedVindController*>(object);
    RawKeys* keys = track ? track->GetRawKeys() : nullptr;
    if (!keys || !track->GetName() || move.track != track->GetName() || move.index >= keys->Count()) continue;
    // Every record starts with its time; that alone changes (the stored
    // key range is left as the scene's builder set it).
    keys->Set(move.index, move.seconds);
    move.moved = true;
    return;
  }
}

template <class P, class V>
bool set_typed(ParamC* param, int kind, const V& value, int32_t time, bool animate) {
  if (!param || param->get_type() != kind) return false;
  if (animate) param->add_flags(kParamAnimated);
  static_cast<P*>(param)->set_value(time, &value);
  return true;
}

}  // namespace

int32_t ticks(double seconds) { return int32_t(std::lround(seconds * kTicksPerSecond)); }

SectionRegistrarS::SectionRegistrarS(int order, const char* name, SectionF section) {
  sections().push_back({order, name, section});
}

LayerC* DemoC::add_layer(const char* name, double start, double end) {
  LayerC* layer = new LayerC(scene_);
  layer->set_name(name);
  if (!set_span(layer->get_time_segment(), ticks(start), ticks(end))) {
    std::fprintf(stderr, "make_demo: layer \"%s\" has no time span\n", name);
    layer->release();
    return nullptr;
  }
  scene_->add_layer(layer);
  return layer;
}

EffectC* DemoC::add_effect(LayerC* layer, const ClassIdC& class_id, double start, double end) {
  DataBlockC* object = create_of_family(registry_, class_id, ClassFamilyE::effect);
  if (!object) {
    std::fprintf(stderr, "make_demo: no effect class (0x%08x, 0x%08x)\n", unsigned(class_id.first()),
                 unsigned(class_id.second()));
    return nullptr;
  }
  EffectC* effect = static_cast<EffectC*>(object);
  // The segment's offset is the effect's own start: its times count from there.
  TimeSegmentC* segment = effect->get_time_segment();
  if (!layer || !set_span(segment, ticks(start), ticks(end))) {
    std::fprintf(stderr, "make_demo: effect \"%s\" has no layer or time span\n", effect->get_class_name());
    effect->release();
    return nullptr;
  }
  layer->add_effect(effect);
  return effect;
}

FileHandleC* import_picture(DemoC& demo, const char* name) {
  auto* picture = static_cast<ImportableC*>(png_image_desc()->create());
  if (!picture) return nullptr;
  char here[4096];
  const bool moved = getcwd(here, sizeof here) && chdir(QB_DEMO_PICTURE_FOLDER) == 0;
  const bool imported = moved && picture->import_file(name, nullptr);
  if (moved && chdir(here) != 0) std::fprintf(stderr, "make_demo: cannot return to %s\n", here);
  if (!imported) {
    std::fprintf(stderr, "make_demo: cannot import %s/%s\n", QB_DEMO_PICTURE_FOLDER, name);
    picture->release();
    return nullptr;
  }
  FileHandleC* file = demo.files()->add_file(picture, 0);
  if (!file) picture->release();
  return file;
}

FileHandleC* import_from_scratch(const std::vector<std::string>& names,
                                 const std::function<bool(const std::string& folder)>& write,
                                 const std::function<FileHandleC*()>& import) {
  char folder[] = "/tmp/make_demo_XXXXXX";
  char here[4096];
  if (!mkdtemp(folder)) return nullptr;
  const std::string base = std::string(folder) + "/";
  const bool moved = write(base) && getcwd(here, sizeof here) && chdir(folder) == 0;
  FileHandleC* handle = moved ? import() : nullptr;
  if (moved && chdir(here) != 0) std::fprintf(stderr, "make_demo: cannot return to %s\n", here);
  for (const std::string& name : names) std::remove((base + name).c_str());
  rmdir(folder);
  return handle;
}

EffectC* add_act_player(DemoC& demo, ActE which, const char* name) {
  const ActSpanS span = act(which);
  LayerC* layer = demo.add_layer(name, span.start, span.end);
  return layer ? demo.add_effect(layer, CLASS_KVO_PLAYER_EFFECT, 0, span.end - span.start) : nullptr;
}

bool show_scene(DemoC& demo, EffectC* player, const char* file, Object* root) {
  move_key(root);
  FileHandleC* scene = import_from_scratch(
      {file}, [file, root](const std::string& folder) { return make_scene::WriteSceneFile((folder + file).c_str(), {root}); },
      [&demo, file] { return make_scene::ImportScene(demo.files(), file); });
  return scene && make_scene::ShowScene(player, scene, kLayoutWidth, kLayoutHeight);
}

ParamC* find_param(EffectC* effect, const char* gizmo_name, const char* param_name) {
  for (int g = 0; effect && g < effect->get_gizmo_count(); ++g) {
    GizmoC* gizmo = effect->get_gizmo(g);
    if (!gizmo || std::strcmp(gizmo->get_name(), gizmo_name) != 0) continue;
    for (int p = 0; p < gizmo->get_param_count(); ++p) {
      ParamC* param = gizmo->get_param(p);
      if (param && std::strcmp(param->get_name(), param_name) == 0) return param;
    }
  }
  std::fprintf(stderr, "make_demo: no parameter \"%s\" / \"%s\"\n", gizmo_name, param_name);
  return nullptr;
}

bool set_int(ParamC* param, int value, int32_t time, bool animate) {
  return set_typed<ParamIntC>(param, 1, value, time, animate);
}
bool set_float(ParamC* param, float value, int32_t time, bool animate) {
  return set_typed<ParamFloatC>(param, 2, value, time, animate);
}
bool set_vector2(ParamC* param, const Vector2C& value, int32_t time, bool animate) {
  return set_typed<ParamVector2C>(param, 3, value, time, animate);
}
bool set_vector3(ParamC* param, const Vector3C& value, int32_t time, bool animate) {
  return set_typed<ParamVector3C>(param, 4, value, time, animate);
}
bool set_color(ParamC* param, const ColorC& value, int32_t time, bool animate) {
  return set_typed<ParamColorC>(param, 5, value, time, animate);
}

bool set_file(ParamC* param, FileHandleC* file) {
  if (!param || param->get_type() != 7) return false;
  auto* files = static_cast<ParamFileC*>(param);
  files->set_file(0, file);
  return files->get_file(0) == file;
}

}  // namespace demo

namespace {

int write_demo(const char* path, ClassRegistryC* registry) {
  SceneC* scene = new SceneC;
  FileListC* files = new FileListC;
  DeviceContextC devices;
  scene->set_name("Quenbrath demo");
  scene->set_tempo(demo::kBpm, demo::kTempoB, demo::kTempoC, demo::kTempoD);
  scene->set_length(demo::ticks(demo::kSeconds));
  scene->set_layout_size(demo::kLayoutWidth, demo::kLayoutHeight);
  scene->set_layout_color(demo::kLayoutColor);
  devices.add(static_cast<DeviceInterfaceC*>(
      create_of_family(registry, CLASS_OPENGL_DEVICEDRIVER, ClassFamilyE::device)));

  int result = devices.find_by_super_class(GRAPHICSDEVICE_SUPERCLASS_ID) ? 0 : 3;
  if (result != 0) std::fprintf(stderr, "make_demo: no OpenGL device driver\n");
  std::vector<demo::SectionS> list = demo::sections();
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.order < b.order; });
  demo::DemoC builder(registry, scene, files);
  for (const demo::SectionS& section : list) {
    if (result == 0 && !section.run(builder)) {
      std::fprintf(stderr, "make_demo: section %s failed\n", section.name);
      result = 5;
    }
  }
  if (result == 0 && !demo::key_move().track.empty() && !demo::key_move().moved) {
    std::fprintf(stderr, "make_demo: no scene track \"%s\" with a key %d\n", demo::key_move().track.c_str(),
                 int(demo::key_move().index));
    result = 5;
  }
  if (result == 0) {
    result = save_document(path, {scene, files, "music.mp3", &devices});
    if (result != 0) std::fprintf(stderr, "make_demo: writing %s failed (%d)\n", path, result);
  }
  scene->release();
  files->release();
  return result;
}

}  // namespace

// --key's three values, false when one does not parse.
bool parse_key_move(char** values, demo::KeyMoveS* move) {
  char* end = nullptr;
  const long index = std::strtol(values[1], &end, 10);
  if (end == values[1] || *end != '\0' || index < 0 || index > INT32_MAX) return false;
  const float seconds = std::strtof(values[2], &end);
  if (end == values[2] || *end != '\0' || !std::isfinite(seconds) || *values[0] == '\0') return false;
  move->track = values[0];
  move->index = int32_t(index);
  move->seconds = seconds;
  return true;
}

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: make_demo [--key TRACK INDEX SECONDS] OUTPUT\n";
  if (tools::answer_help(argc, argv, kUsage)) return 0;
  const bool keyed = argc == 6 && std::strcmp(argv[1], "--key") == 0;
  if ((argc != 2 && !keyed) || (keyed && !parse_key_move(argv + 2, &demo::key_move())))
    return tools::usage_error(kUsage);
  const char* output = argv[argc - 1];
  platform::set_message_box_recorder([](const char* caption, const char* text, platform::BoxIcon) {
    platform::message_box_to_stderr(caption, text);
  });
#ifdef QB_PLASMA_MODULE
  const char* plasma = QB_PLASMA_MODULE;
#else
  const char* plasma = nullptr;
#endif
  PlayerC player;
  int result = register_shell_classes(player, plasma) ? write_demo(output, player.get_registry()) : 1;
  if (result != 0) std::remove(output);
  return result == 0 ? tools::kExitDone : tools::kExitRenderFailed;
}
