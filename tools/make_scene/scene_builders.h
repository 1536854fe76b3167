// Small scenes built in code and written as scene-graph stream files
// (".kvo": the header text, then the records) through the stream writer.
// The make_scene tool, the tests and the demo writer share them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "scenegraph/core/counted_ref.h"
#include "scenegraph/math/color_rgb.h"
#include "scenegraph/math/vector3f.h"

class CameraNode;
class Node;
class Object;
class Spatial;
class SwitchNode;
class TriMesh;

namespace make_scene {

// A square of edge size in the z = 0 plane, facing +z: four corners with
// the given colours (counter-clockwise from the lower left), two triangles,
// and the model effect that draws them.
CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB (&corners)[4]);
CountedRef<TriMesh> ColoredQuad(const char* name, float size, const ColorRGB& color);
// A cube of edge size around the origin: 24 vertices, each face in one of
// six colours, twelve outward-facing triangles, and the model effect.
CountedRef<TriMesh> ColoredCube(const char* name, float size);

// A camera node at the location holding a free camera that looks down -z
// (perspective: field of view in degrees, clip range 1 to 100).
CountedRef<CameraNode> CameraRig(const char* name, const Vector3f& location, float fov_degrees);

// A node with the children in its first slots (null leaves a slot empty).
CountedRef<Node> Group(const char* name, std::initializer_list<Spatial*> children);
// The same as a switch node showing child active.
CountedRef<SwitchNode> SwitchTree(const char* name, std::initializer_list<Spatial*> children, int32_t active);

// The records of the objects as the stream writer makes them, without the
// header text (what a composition stores); false when the writer refuses.
bool StreamBytes(std::initializer_list<Object*> top_level, std::vector<uint8_t>& bytes);
// A stream file: the header text, then the records.
bool WriteSceneFile(const char* path, std::initializer_list<Object*> top_level);

// The scenes the tool writes by name.
struct NamedSceneS {
  const char* name;
  const char* what;
  CountedRef<Node> (*build)();
};
const std::vector<NamedSceneS>& NamedScenes();
// Null for a name no scene has.
const NamedSceneS* FindScene(const char* name);

}  // namespace make_scene
