#include "scenegraph/surfaces/register_classes.h"

#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "scenegraph/surfaces/clod_mesh.h"

void RegisterSurfaceClasses() {
  BezierPatch::EnrollFactory();
  BezierRectangle::EnrollFactory();
  BezierRectangle2::EnrollFactory();
  BezierRectangle3::EnrollFactory();
  BezierMesh::EnrollFactory();
  ClodMesh::EnrollFactory();
}
