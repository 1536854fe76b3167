#include "scenegraph/scene/drawing_seam.h"

DrawingSeam* DrawingSeam::current_ = nullptr;
