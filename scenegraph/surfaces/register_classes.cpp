#include "scenegraph/surfaces/register_classes.h"

#include "scenegraph/surfaces/clod_mesh.h"

void RegisterSurfaceClasses() { ClodMesh::EnrollFactory(); }
