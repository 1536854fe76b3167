/*
 * Enrols the factories of the surface, BSP, region, portal and terrain classes one after the
 * other, so that a single call at start-up covers the whole folder.
 */
#include "scenegraph/surfaces/register_classes.h"

#include "scenegraph/surfaces/bezier_cylinder.h"
#include "scenegraph/surfaces/bezier_mesh.h"
#include "scenegraph/surfaces/bezier_rectangle2.h"
#include "scenegraph/surfaces/bezier_rectangle3.h"
#include "scenegraph/surfaces/clod_mesh.h"
#include "scenegraph/surfaces/bezier_triangle.h"
#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/convex_region.h"
#include "scenegraph/surfaces/portal.h"
#include "scenegraph/surfaces/terrain_page.h"

void RegisterSurfaceClasses() {
  BezierPatch::EnrollFactory();
  BezierRectangle::EnrollFactory();
  BezierRectangle2::EnrollFactory();
  BezierRectangle3::EnrollFactory();
  BezierCylinder::EnrollFactory();
  BezierCylinder2::EnrollFactory();
  BezierCylinder3::EnrollFactory();
  BezierTriangle::EnrollFactory();
  BezierTriangle2::EnrollFactory();
  BezierTriangle3::EnrollFactory();
  BezierMesh::EnrollFactory();
  ClodMesh::EnrollFactory();
  BspNode::EnrollFactory();
  BspTree::EnrollFactory();
  ConvexRegion::EnrollFactory();
  ConvexRegionManager::EnrollFactory();
  Portal::EnrollFactory();
  // TerrainPage writes out its own EnrollFactory, because its entry also carries a function that
  // builds a flat page of 3 by 3 vertices for callers that need an object without a stream.
  TerrainPage::EnrollFactory();
}
