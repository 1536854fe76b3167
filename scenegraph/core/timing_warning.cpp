#include "scenegraph/core/timing_warning.h"

bool TimingWarning::shown_ = false;
