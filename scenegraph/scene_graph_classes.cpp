/*
 * Gathers the six per-folder registration functions behind one call, so that a caller needs only
 * this function and a new folder is added here.
 */
#include "scenegraph/scene_graph_classes.h"

#include "scenegraph/animation/register_classes.h"
#include "scenegraph/core/register_classes.h"
#include "scenegraph/effects/register_classes.h"
#include "scenegraph/render/register_classes.h"
#include "scenegraph/scene/register_classes.h"
#include "scenegraph/surfaces/register_classes.h"

void register_scene_graph_classes() {
  RegisterCoreClasses();
  RegisterSceneClasses();
  RegisterRenderClasses();
  RegisterAnimationClasses();
  RegisterEffectClasses();
  RegisterSurfaceClasses();
}
