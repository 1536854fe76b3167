/*
 * Asks a graphics device for its finish interface and forwards to it when there is one. Without
 * one, finish_drawing does nothing and builds_at_first_use answers false.
 */
#include "engine/devices/finish_interface.h"

FinishInterfaceC::~FinishInterfaceC() {}
SuperClassIdC FinishInterfaceC::get_super_class_id() { return FINISH_SUPERCLASS_ID; }
int FinishInterfaceC::save(FileSaverC*) { return 0; }
int FinishInterfaceC::load(FileLoaderC*) { return 0; }

namespace {

FinishInterfaceC* finish_of(GraphicsDeviceC& device) {
  DeviceInterfaceC* found = device.query_interface(FINISH_SUPERCLASS_ID);
  // The ID is compared before the downcast because static_cast checks nothing itself.
  return found && found->get_super_class_id() == FINISH_SUPERCLASS_ID ? static_cast<FinishInterfaceC*>(found) : nullptr;
}

}  // namespace

void finish_drawing(GraphicsDeviceC& device) {
  if (FinishInterfaceC* finish = finish_of(device)) finish->finish();
}

bool builds_at_first_use(GraphicsDeviceC& device) {
  FinishInterfaceC* finish = finish_of(device);
  return finish && finish->builds_at_first_use();
}
