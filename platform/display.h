// Whether an X display can be opened. Asked before any toolkit call that
// would end the process without one. Opens and closes a connection per call.
#pragma once

namespace platform {

bool display_available();

}  // namespace platform
