#include "engine/devices/finish_interface.h"

FinishInterfaceC::~FinishInterfaceC() {}
SuperClassIdC FinishInterfaceC::get_super_class_id() { return FINISH_SUPERCLASS_ID; }
int FinishInterfaceC::save(FileSaverC*) { return 0; }
int FinishInterfaceC::load(FileLoaderC*) { return 0; }

void finish_drawing(GraphicsDeviceC& device) {
  DeviceInterfaceC* found = device.query_interface(FINISH_SUPERCLASS_ID);
  if (found && found->get_super_class_id() == FINISH_SUPERCLASS_ID) static_cast<FinishInterfaceC*>(found)->finish();
}
