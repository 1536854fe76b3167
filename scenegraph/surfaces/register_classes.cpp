#include "scenegraph/surfaces/register_classes.h"

#include "scenegraph/surfaces/bsp_node.h"
#include "scenegraph/surfaces/convex_region.h"
#include "scenegraph/surfaces/portal.h"

void RegisterSurfaceClasses() {
  BspNode::EnrollFactory();
  BspTree::EnrollFactory();
  ConvexRegion::EnrollFactory();
  ConvexRegionManager::EnrollFactory();
  Portal::EnrollFactory();
}
