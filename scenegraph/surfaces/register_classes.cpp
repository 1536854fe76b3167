#include "scenegraph/surfaces/register_classes.h"

#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/convex_region.h"
#include "scenegraph/surfaces/portal.h"

void RegisterSurfaceClasses() {
  BezierPatch::EnrollFactory();
  BezierRectangle::EnrollFactory();
  BezierRectangle2::EnrollFactory();
  BezierRectangle3::EnrollFactory();
  BezierMesh::EnrollFactory();
  BspNode::EnrollFactory();
  BspTree::EnrollFactory();
  ConvexRegion::EnrollFactory();
  ConvexRegionManager::EnrollFactory();
  Portal::EnrollFactory();
}
