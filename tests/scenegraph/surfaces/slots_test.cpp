// The virtual operations the surfaces add after their bases', in their
// fixed order: the patches' four, the continuous-LOD mesh's target record
// and the mesh topology's table (destructor, then twelve). Slots as the
// Itanium ABI counts them: a virtual destructor takes two.
#include <gtest/gtest.h>

#include "scenegraph/surfaces/bezier_cylinder.h"
#include "scenegraph/surfaces/bezier_patch.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_triangle.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/clod_record_builder.h"
#include "scenegraph/surfaces/mesh_topology.h"
#include "tests/support/vtable_slot.h"

namespace {

TEST(SurfaceSlots, ThePatchesTheLodMeshAndTheTopologyInOrder) {
  const SlotRow rows[] = {
      SLOT(BezierPatch, GetKind, 22),
      SLOT(BezierPatch, TessellateIntoMesh, 23),
      SLOT(BezierPatch, CountVertices, 24),
      SLOT(BezierPatch, CountTriangles, 25),
      SLOT(BezierRectangle2, GetKind, 22),
      SLOT(BezierCylinder, CountTriangles, 25),
      SLOT(BezierTriangle, TessellateIntoMesh, 23),
      SLOT(TriMesh, FreeCaches, 34),
      SLOT(ClodMesh, GetTargetRecord, 35),
      SLOT(MeshTopology, Create, 2),
      SLOT(MeshTopology, NoteVertexAdded, 3),
      SLOT(MeshTopology, NoteVertexDropped, 4),
      SLOT(MeshTopology, NoteEdgeAdded, 5),
      SLOT(MeshTopology, NoteEdgeDropped, 6),
      SLOT(MeshTopology, NoteTriangleAdded, 7),
      SLOT(MeshTopology, NoteTriangleDropped, 8),
      SLOT_OF(MeshTopology, InsertTriangle, void (MeshTopology::*)(const TriangleKey&), 9),
      SLOT_OF(MeshTopology, InsertTriangle, void (MeshTopology::*)(int32_t, int32_t, int32_t), 10),
      SLOT_OF(MeshTopology, RemoveTriangle, void (MeshTopology::*)(const TriangleKey&), 11),
      SLOT_OF(MeshTopology, RemoveTriangle, void (MeshTopology::*)(int32_t, int32_t, int32_t), 12),
      SLOT(MeshTopology, RemoveAllTriangles, 13),
      SLOT_OF(ClodRecordBuilder, RemoveTriangle, void (ClodRecordBuilder::*)(const TriangleKey&), 11),
  };
  expect_slots(rows);
}

}  // namespace
