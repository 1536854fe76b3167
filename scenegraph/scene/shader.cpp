#include "scenegraph/scene/shader.h"

#include "scenegraph/core/factory_map.h"

QB_OBJECT_ENROLL_ABSTRACT(Shader)
QB_OBJECT_ENROLL_ABSTRACT(VertexShader)
QB_OBJECT_ENROLL_ABSTRACT(PixelShader)
QB_OBJECT_ENROLL_ABSTRACT(ShaderConstants)
