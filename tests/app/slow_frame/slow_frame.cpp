// slow_frame SCENE.kvo COMPOSITION.dmo [CELLS]: writes a composition whose
// every frame is slow on purpose: twelve rooms, each joined to every other by
// an open portal in front of the camera, so a frame draws rooms up to the
// walk's budget, and each room holds a grid of CELLS x CELLS squares (150
// unless given), all rooms sharing one grid's vertices. Ends 0 when both
// files are written, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenegraph/effects/effect_model.h"
#include "scenegraph/scene/camera_node.h"
#include "scenegraph/scene/node.h"
#include "scenegraph/scene/simple_states.h"
#include "scenegraph/scene/tri_mesh.h"
#include "scenegraph/surfaces/convex_region.h"
#include "tools/make_scene/scene_builders.h"
#include "tools/make_scene/scene_composition.h"

namespace {

constexpr int32_t kRooms = 12;
constexpr int kLayoutWidth = 800;
constexpr int kLayoutHeight = 600;

// The open square every portal is, counter-clockwise looking along +z.
std::vector<Vector3f> Doorway() { return {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}}; }

// The rooms under a manager: a chain of splits far behind the camera's room,
// so the camera is always in the first room and every room's world data is
// kept up to date by the tree.
CountedRef<Node> RoomGraph(int32_t cells) {
  CountedRef<TriMesh> grid = make_scene::GridQuad("Grid", 4.0f, cells, make_scene::WindingE::counter_clockwise,
                                                  [](const Vector3f&) { return Vector3f(0, 0, -1); });
  std::vector<std::vector<CountedRef<Portal>>> doors(kRooms);
  for (auto& room_doors : doors) {
    for (int32_t j = 0; j + 1 < kRooms; ++j) room_doors.emplace_back(new Portal(Doorway(), nullptr, true));
  }
  std::vector<ConvexRegion*> rooms;
  for (int32_t i = 0; i < kRooms; ++i) {
    auto* mesh = static_cast<TriMesh*>(grid->Clone());
    mesh->SetName("Grid");
    mesh->AddEffect(new EffectModel);
    mesh->localTranslate = Vector3f(0, 0, 2);
    auto* both_faces = new CullState;
    both_faces->enabled = false;
    mesh->AttachState(both_faces);
    rooms.push_back(new ConvexRegion(doors[static_cast<size_t>(i)], mesh));
    rooms.back()->SetName(("Room " + std::to_string(i)).c_str());
  }
  for (int32_t i = 0; i < kRooms; ++i) {
    for (int32_t j = 0, k = 0; j < kRooms; ++j) {
      if (j != i) rooms[static_cast<size_t>(i)]->PortalAt(k++)->SetAdjacentRegion(rooms[static_cast<size_t>(j)]);
    }
  }
  CountedRef<ConvexRegionManager> manager(new ConvexRegionManager);
  manager->SetName("Rooms");
  BspNode* split = manager.Get();
  for (int32_t i = 1; i < kRooms; ++i) {
    split->modelPlane = {{0, 0, 1}, 100.0f + float(i)};
    split->PutPositiveSide(rooms[static_cast<size_t>(i)]);
    if (i + 1 < kRooms) {
      auto* next = new BspNode;
      split->PutNegativeSide(next);
      split = next;
    } else {
      split->PutNegativeSide(rooms[0]);
    }
  }
  const make_scene::DemoCameraS aim{Vector3f(0, 0, -5), Vector3f(0, 0, 1)};
  return make_scene::Group("Rooms joined every way",
                           {make_scene::AimedCameraRig("Camera", aim, 60).Get(), manager.Get()});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: slow_frame SCENE.kvo COMPOSITION.dmo [CELLS]\n");
    return 1;
  }
  const int32_t cells = argc == 4 ? std::atoi(argv[3]) : 150;
  if (cells < 1) return 1;
  CountedRef<Node> root = RoomGraph(cells);
  if (!make_scene::WriteSceneFile(argv[1], {root.Get()})) return 1;
  return make_scene::WriteSceneComposition(argv[2], argv[1], kLayoutWidth, kLayoutHeight, nullptr, 60) == 0 ? 0 : 1;
}
