/*
 * Turns particle centres and sizes into camera-facing quads inside a triangle mesh the set owns.
 * BuildMesh allocates that mesh and fills in what does not depend on the camera; each draw then
 * rewrites the corner positions in place before the renderer gets the set. QuadCount bounds those
 * writes, because the public fields can change after the mesh was built. A load reads the plain
 * values first, checks the quantities once the links are resolved, and leaves the mesh for the
 * end. Draw does not copy normals or colours again, so changes to them need the Copy methods.
 */
#include "scenegraph/scene/particles.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "scenegraph/core/dump_tree.h"
#include "scenegraph/core/factory_map.h"
#include "scenegraph/core/object_stream.h"
#include "scenegraph/core/stream_fields.h"
#include "scenegraph/scene/camera.h"
#include "scenegraph/scene/leaf_checks.h"
#include "scenegraph/scene/renderer.h"

QB_OBJECT_ENROLL(Particles)

namespace {

constexpr const char* kUseTextureLabels[Particles::kQuadSets] = {"use texture0 =", "use texture1 =", "use texture2 =",
                                                                 "use texture3 =", "use textureB ="};

// Each of the first count values onto the four corners of its quad.
template <class T>
void SpreadToCorners(const T* from, int32_t count, T* corners) {
  // The target needs room for 4 × count elements: value 0 fills corners 0 to 3, value 1 corners 4
  // to 7.
  for (int32_t i = 0; i < count; ++i, corners += 4) std::fill(corners, corners + 4, from[i]);
}

template <class T>
int32_t CountOf(const CountedRef<T>& container) {
  return container ? container->GetCount() : 0;
}

// The per-particle values of a container on the corners of a new one of 4V
// elements; an empty one when the particles carry none.
template <class Container>
Container* CornerContainer(const CountedRef<Container>& per_particle, int32_t quantity) {
  if (!HasData(per_particle.Get())) return new Container;
  auto* corners = new Container(4 * quantity);
  // Capped by the container's own count, so one shorter than the particle quantity is not read
  // past its end; the corners left over keep what the new container started with.
  SpreadToCorners(per_particle->GetArray(), std::min(quantity, per_particle->GetCount()), corners->GetArray());
  return corners;
}

}  // namespace

Particles::Particles() = default;

// BuildMesh reads the normals, colours and flags, so it runs in the body, after the initialisers
// have set them. A sizes array shorter than the vertex quantity is accepted: QuadCount then leaves
// out the particles without a size.
Particles::Particles(int32_t vertex_quantity, SmartVector3fDataContainer* newVertices,
                     SmartVector3fDataContainer* newNormals, SmartColorRGBDataContainer* newColors,
                     std::vector<float> particle_sizes, bool use_texture0, bool use_texture1, bool use_texture2,
                     bool use_texture3, bool use_bump)
    : Geometry(vertex_quantity, newVertices, newNormals, newColors, new SmartVector2fDataContainer,
               new SmartVector2fDataContainer, new SmartVector2fDataContainer, new SmartVector2fDataContainer,
               new SmartVector2fDataContainer, nullptr, nullptr, nullptr, nullptr),
      activeQuantity(vertex_quantity),
      sizes(std::move(particle_sizes)),
      sizeAdjust(1.0f),
      useTexture{use_texture0, use_texture1, use_texture2, use_texture3, use_bump} {
  BuildMesh();
}

Particles::~Particles() = default;

// The clamp stops at INT32_MAX / 6 = 357913941, so that 6n, the largest product below, still fits
// an int32. The flags are read only here: changing useTexture later has no effect on the mesh
// until this runs again.
void Particles::BuildMesh() {
  // Quads are counted in int32 like every other element count.
  const int32_t n = std::clamp(vertexQuantity, 0, INT32_MAX / 6);
  CountedRef<SmartVector2fDataContainer> sets[kQuadSets];
  for (int32_t set = 0; set < kQuadSets; ++set) {
    // An unset flag gives an empty container rather than a null one.
    sets[set] = useTexture[set] ? new SmartVector2fDataContainer(4 * n) : new SmartVector2fDataContainer;
    if (!useTexture[set]) continue;
    Vector2f* corner = sets[set]->GetArray();
    for (int32_t i = 0; i < n; ++i, corner += 4) {
      corner[0] = Vector2f(0.0f, 0.0f);
      corner[1] = Vector2f(0.0f, 1.0f);
      corner[2] = Vector2f(1.0f, 1.0f);
      corner[3] = Vector2f(1.0f, 0.0f);
    }
  }
  CountedRef<SmartIntDataContainer> quads(new SmartIntDataContainer(6 * n));
  int32_t* index = quads->GetArray();
  for (int32_t i = 0; i < n; ++i, index += 6) {
    const int32_t first = 4 * i;
    // Quad 1 has corners 4 to 7 and gets the indices 4, 5, 6 and 4, 6, 7: two triangles sharing
    // the diagonal from 4 to 6.
    const int32_t corners[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
    std::copy(corners, corners + 6, index);
  }
  // The member now refers to a new mesh; a caller still holding an earlier result of GetMesh keeps
  // the old one, which later draws no longer update.
  mesh_ = new TriMesh(4 * n, new SmartVector3fDataContainer(4 * n), CornerContainer(normals, n),
                      CornerContainer(colors, n), sets[0].Get(), 2 * n, quads.Get(), sets[1].Get(), sets[2].Get(),
                      sets[3].Get(), sets[4].Get(), nullptr, nullptr, new SmartIntDataContainer);
}

int32_t Particles::QuadCount() const {
  if (!mesh_) return 0;
  const int32_t corners = CountOf(mesh_->vertices);
  // The smallest limit wins: 10 active, 8 usable vertices, 8 sizes and 24 corners give 24 / 4 = 6
  // quads. The outer max turns a negative active quantity into 0.
  return std::max(std::min({activeQuantity, UsableVertexCount(), static_cast<int32_t>(sizes.size()), corners / 4}), 0);
}

void Particles::GenerateQuads(const Camera& camera) {
  const int32_t count = QuadCount();
  // Must come before the mesh is dereferenced: the count is 0 when there is none.
  if (count == 0) return;
  // In model space, so that the world rotation turns them back to face the
  // camera.
  const Vector3f a = worldRotate.TransposeMultiplyVector(camera.up + camera.left);
  // Without rotation, up (0, 1, 0) and left (1, 0, 0) give a = (1, 1, 0) and b = (-1, 1, 0). For s
  // = 2 around the origin the corners are (-2, -2), (-2, 2), (2, 2), (2, -2), so s is half the
  // side of the quad.
  const Vector3f b = worldRotate.TransposeMultiplyVector(camera.up - camera.left);
  const Vector3f* centre = vertices->GetArray();
  const float* size = sizes.data();
  const float adjust = sizeAdjust;
  Vector3f* corner = mesh_->vertices->GetArray();
  for (int32_t i = 0; i < count; ++i, corner += 4) {
    const float s = size[i] * adjust;
    const Vector3f sa = a * s;
    const Vector3f sb = b * s;
    corner[0] = centre[i] - sa;
    corner[1] = centre[i] + sb;
    corner[2] = centre[i] + sa;
    corner[3] = centre[i] - sb;
  }
}

void Particles::CopyNormalsToMesh() {
  if (!mesh_ || !HasData(mesh_->normals.Get()) || !HasData(normals.Get())) return;
  // Each normal fills four corners, hence the division; it rounds down, so 10 mesh normals allow 2
  // whole quads.
  const int32_t count = std::min({QuadCount(), normals->GetCount(), mesh_->normals->GetCount() / 4});
  SpreadToCorners(normals->GetArray(), count, mesh_->normals->GetArray());
}

void Particles::CopyColorsToMesh() {
  // A mesh built while the particles had no colours has no room for them, and nothing is copied
  // until BuildMesh runs again.
  if (!mesh_ || !HasData(mesh_->colors.Get()) || !HasData(colors.Get())) return;
  const int32_t count = std::min({QuadCount(), colors->GetCount(), mesh_->colors->GetCount() / 4});
  SpreadToCorners(colors->GetArray(), count, mesh_->colors->GetArray());
}

void Particles::Draw(Renderer* renderer) {
  // The quads come first, since DrawParticles is handed this set with its mesh. Without a camera
  // the corners stay where they were last placed.
  if (CountedRef<Camera> camera = renderer->GetCamera()) GenerateQuads(*camera);
  Geometry::Draw(renderer);
  renderer->DrawParticles(this);
}

// --- stream ---

constexpr auto kParticlesFields = StreamFields(&Particles::activeQuantity, &Particles::sizeAdjust);

void Particles::StreamIn(ObjectStream& stream, LinkRecord& record) {
  Geometry::StreamIn(stream, record);
  kParticlesFields.Read(stream, *this);
  // The first flag is stored before the sizes and the others after them; StreamOut keeps the same
  // order, and the two must change together.
  stream.ReadBool(useTexture[0]);
  // One size per vertex: a quantity the bytes left cannot hold fails before
  // anything is allocated.
  if (vertexQuantity < 0 || vertexQuantity > stream.BytesLeft() / 4) {
    // A size takes 4 bytes, so 40 bytes left allow at most 10 vertices. Dividing the bytes instead
    // of multiplying the quantity cannot overflow.
    stream.Fail();
    return;
  }
  sizes.assign(static_cast<size_t>(vertexQuantity), 0.0f);
  stream.ReadFloats(sizes.data(), vertexQuantity);
  for (int32_t set = 1; set < kQuadSets; ++set) stream.ReadBool(useTexture[set]);
}

void Particles::ResolveLinks(ObjectStream& stream, LinkRecord& record) {
  Geometry::ResolveLinks(stream, record);
  // The quads are written for the first active particles into a mesh of
  // four corners per vertex.
  if (!VertexQuantityHeld(*this) || !ActiveQuantityWithin(*this, activeQuantity)) {
    // Returning here queues no build, so a freshly loaded set that fails stays without a mesh.
    stream.Fail();
    return;
  }
  stream.AfterLinksChecked([this] { BuildMesh(); });
}

void Particles::StreamOut(ObjectStream& stream) const {
  Geometry::StreamOut(stream);
  kParticlesFields.Write(stream, *this);
  stream.WriteBool(useTexture[0]);
  // Exactly the vertex quantity of sizes, whatever the array holds.
  const int32_t quantity = std::max(vertexQuantity, 0);
  const int32_t held = std::min(quantity, static_cast<int32_t>(sizes.size()));
  stream.WriteFloats(sizes.data(), held);
  // With 5 vertices and 3 sizes, the 3 sizes are followed by two zeros, which keeps the length
  // StreamIn and StreamBytes expect.
  for (int32_t i = held; i < quantity; ++i) stream.WriteFloat(0.0f);
  for (int32_t set = 1; set < kQuadSets; ++set) stream.WriteBool(useTexture[set]);
}

int32_t Particles::StreamBytes() const {
  // One byte for each flag, and 4 for each vertex even where the sizes array is shorter, to match
  // StreamOut.
  return Geometry::StreamBytes() + kParticlesFields.kBytes + kQuadSets + 4 * std::max(vertexQuantity, 0);
}

int32_t Particles::MemoryBytes() const {
  // The Geometry record is taken off because sizeof(Particles) already contains it.
  return Geometry::MemoryBytes() - static_cast<int32_t>(sizeof(Geometry)) + static_cast<int32_t>(sizeof(Particles)) +
         (mesh_ ? mesh_->MemoryBytes() : 0) + static_cast<int32_t>(sizes.size() * sizeof(float));
}

DumpTree* Particles::BuildDumpTree(bool expand) {
  if (!expand) return LazyDumpNode(&DumpPartOf<Particles>, TYPE);
  DumpTree* node = new DumpTree(3 + kQuadSets, 0, 2, 0);
  node->SetLine(0, FormatTypeLabel(TYPE, GetName()));
  node->SetLine(1, FormatInt("active quantity =", activeQuantity));
  node->SetLine(2, FormatFloat("size adjust =", sizeAdjust));
  for (int32_t set = 0; set < kQuadSets; ++set) node->SetLine(3 + set, FormatBool(kUseTextureLabels[set], useTexture[set]));
  node->PutChild(0, Geometry::BuildDumpTree(false));
  const int32_t count = static_cast<int32_t>(sizes.size());
  // One heading line, then one line per size.
  DumpTree* size_lines = new DumpTree(count + 1, 0, 0, 0);
  size_lines->SetLine(0, DuplicateText("sizes"));
  // With %f the longest finite float takes 47 characters: sign, 39 digits, point and 6 decimals.
  char text[64];
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "%f", static_cast<double>(sizes[static_cast<size_t>(i)]));
    size_lines->SetLine(i + 1, DuplicateText(text));
  }
  node->PutChild(1, size_lines);
  return node;
}
