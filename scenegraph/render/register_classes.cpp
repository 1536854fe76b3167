/*
 * Enrolls the OpenGL camera's factory, through which streams build that camera.
 */
#include "scenegraph/render/register_classes.h"

#include "scenegraph/render/opengl_camera.h"

void RegisterRenderClasses() { OpenGLCamera::EnrollFactory(); }
