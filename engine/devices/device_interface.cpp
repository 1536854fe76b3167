/*
 * Gives concrete devices their shared defaults: a state number that is stored and answered without
 * being acted on here, the super-class IDs that tell the interface kinds apart, and saves and
 * loads that answer 0 without touching the saver or loader. GraphicsDeviceC gets no such save and
 * load, so its implementation must define both.
 */
#include "engine/devices/device_interface.h"

#include "engine/classes/class_ids.h"

DeviceInterfaceC::~DeviceInterfaceC() {}
bool DeviceInterfaceC::is_graphics_device() { return false; }
int DeviceInterfaceC::get_state() { return state_; }
void DeviceInterfaceC::set_state(int state) { state_ = state; }
// Null whatever the ID, so callers must test the answer.
DeviceInterfaceC* DeviceInterfaceC::query_interface(const SuperClassIdC&) { return nullptr; }

GraphicsDeviceC::~GraphicsDeviceC() {}
SuperClassIdC GraphicsDeviceC::get_super_class_id() { return GRAPHICSDEVICE_SUPERCLASS_ID; }
bool GraphicsDeviceC::is_graphics_device() { return true; }

ViewportInterfaceC::~ViewportInterfaceC() {}
SuperClassIdC ViewportInterfaceC::get_super_class_id() { return VIEWPORT_SUPERCLASS_ID; }
int ViewportInterfaceC::save(FileSaverC*) { return 0; }
int ViewportInterfaceC::load(FileLoaderC*) { return 0; }

GUIDrawInterfaceC::~GUIDrawInterfaceC() {}
SuperClassIdC GUIDrawInterfaceC::get_super_class_id() { return GUIDRAW_SUPERCLASS_ID; }
int GUIDrawInterfaceC::save(FileSaverC*) { return 0; }
int GUIDrawInterfaceC::load(FileLoaderC*) { return 0; }

BufferInterfaceC::~BufferInterfaceC() {}
SuperClassIdC BufferInterfaceC::get_super_class_id() { return BUFFER_SUPERCLASS_ID; }
int BufferInterfaceC::save(FileSaverC*) { return 0; }
int BufferInterfaceC::load(FileLoaderC*) { return 0; }
