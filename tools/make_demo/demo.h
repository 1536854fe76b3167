// The embedded demo as its sections build it: the scene, its file list and
// the class registry holding the shell's classes (the built-in ones and the
// plasma module's). Each plug-in section adds its layers through DemoC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/classes/class_id.h"
#include "engine/model/value_types.h"

class ClassRegistryC;
class EffectC;
class FileHandleC;
class FileListC;
class LayerC;
class Object;
class ParamC;
class SceneC;

namespace demo {

// The composition's length, shared with the music (resources/CMakeLists.txt).
inline constexpr int kSeconds = QB_DEMO_SECONDS;

// The demo plays in acts, one after the other. The first holds the 2D
// sections and the cube; each later act belongs to one section, alone over
// the whole layout. Adding an act: an entry here (its length in whole
// seconds) and the same seconds added to QB_DEMO_SECONDS, so the music
// follows; its section keeps its layers within act(ActE::...).
enum class ActE { first, showcase, surfaces, animation, count };
struct ActS {
  const char* name;
  int seconds;
};
inline constexpr ActS kActs[] = {{"First", 16}, {"Showcase", 12}, {"Surfaces", 18}, {"Animation", 12}};
static_assert(sizeof kActs / sizeof kActs[0] == size_t(ActE::count), "an entry for every act");

// An act's span in seconds of the composition.
struct ActSpanS {
  double start, end;
};
constexpr ActSpanS act(ActE which) {
  double start = 0;
  for (int i = 0; i < int(which); ++i) start += kActs[i].seconds;
  return {start, start + kActs[int(which)].seconds};
}
static_assert(act(ActE(int(ActE::count) - 1)).end == kSeconds, "QB_DEMO_SECONDS is the sum of the acts");
inline constexpr int kLayoutWidth = 800;
inline constexpr int kLayoutHeight = 600;
// Whole steps of 1/255 (51, 102, 153), so screenshots can compare it closely.
inline const ColorC kLayoutColor{0.2f, 0.4f, 0.6f, 1.0f};
// Layout units at the top-left corner that no section draws into: the
// end-to-end test reads the layout colour there.
inline constexpr int kFreeCorner = 64;

// Ticks at the demo's tempo (120 beats per minute, b = 4: 2048 a second).
int32_t ticks(double seconds);

class DemoC {
 public:
  DemoC(ClassRegistryC* registry, SceneC* scene, FileListC* files)
      : registry_(registry), scene_(scene), files_(files) {}

  ClassRegistryC* registry() const { return registry_; }
  SceneC* scene() const { return scene_; }
  FileListC* files() const { return files_; }

  // A new layer below every layer added so far (drawn before them), active
  // from start to end in seconds; effect times count from its start.
  LayerC* add_layer(const char* name, double start, double end);
  // An effect of that class, made through the registry, at the top of the
  // layer (drawn after its other effects), active from start to end seconds
  // of the layer's time. Null, with the reason on standard error, when the
  // class is missing or is no effect.
  EffectC* add_effect(LayerC* layer, const ClassIdC& class_id, double start, double end);

 private:
  ClassRegistryC* registry_;
  SceneC* scene_;
  FileListC* files_;
};

// A PNG picture of the build's resources folder imported into the demo's file
// list. It is imported from that folder, so that the composition stores the
// bare name and never the path of the machine that built it. Null, with the
// reason on standard error, on failure.
FileHandleC* import_picture(DemoC& demo, const char* name);

// Files made at build time, imported the same way: write makes the named
// files in a scratch folder (given with a trailing slash), then import runs
// with that folder current, so that the composition stores bare names; the
// files and the folder go afterwards. What import answers, or null when the
// folder cannot be made or entered or write fails.
FileHandleC* import_from_scratch(const std::vector<std::string>& names,
                                 const std::function<bool(const std::string& folder)>& write,
                                 const std::function<FileHandleC*()>& import);

// A layer of that name over the whole act holding one scene player for all
// of it; null, with the reason on standard error, on failure.
EffectC* add_act_player(DemoC& demo, ActE which, const char* name);

// The scene written under that file name, imported as the scene importer
// brings it (from a scratch folder) and shown by the player over the whole
// layout (make_scene::ShowScene); false, with the reason on standard error,
// on failure.
bool show_scene(DemoC& demo, EffectC* player, const char* file, Object* root);

// The parameter of that name in the effect's gizmo of that name; null, with
// the names on standard error, when either is missing.
ParamC* find_param(EffectC* effect, const char* gizmo, const char* param);

// Value setters at a time (ticks); false when the parameter is null or of
// another kind. animate keys the value (the parameter becomes animated);
// otherwise the static value is set.
bool set_int(ParamC* param, int value, int32_t time = 0, bool animate = false);
bool set_float(ParamC* param, float value, int32_t time = 0, bool animate = false);
bool set_vector2(ParamC* param, const Vector2C& value, int32_t time = 0, bool animate = false);
bool set_vector3(ParamC* param, const Vector3C& value, int32_t time = 0, bool animate = false);
bool set_color(ParamC* param, const ColorC& value, int32_t time = 0, bool animate = false);
// The static file of a file parameter; false when the parameter is null, of
// another kind, or its filters refuse the file.
bool set_file(ParamC* param, FileHandleC* file);

using SectionF = bool (*)(DemoC& demo);

// Registers a section; sections run in ascending order, so the layers of a
// lower order lie above those of a higher one. Use QB_DEMO_SECTION.
struct SectionRegistrarS {
  SectionRegistrarS(int order, const char* name, SectionF section);
};

}  // namespace demo

#define QB_DEMO_SECTION_JOIN2(a, b) a##b
#define QB_DEMO_SECTION_JOIN(a, b) QB_DEMO_SECTION_JOIN2(a, b)
#define QB_DEMO_SECTION(order, section) \
  static const demo::SectionRegistrarS QB_DEMO_SECTION_JOIN(demo_section_, __LINE__)(order, #section, section)
