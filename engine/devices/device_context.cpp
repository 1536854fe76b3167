/*
 * Holds the devices as owning raw pointers in a vector, searches them linearly by family or class,
 * and releases them on removal or destruction.
 */
#include "engine/devices/device_context.h"

#include "engine/devices/device_interface.h"

DeviceContextC::~DeviceContextC() {
  for (DeviceInterfaceC* device : devices_) device->release();
}

DeviceInterfaceC* DeviceContextC::find_by_super_class(const SuperClassIdC& super_class_id) {
  for (DeviceInterfaceC* device : devices_)
    if (device->get_super_class_id() == super_class_id) return device;
  return nullptr;
}

DeviceInterfaceC* DeviceContextC::find_by_class(const ClassIdC& class_id) {
  for (DeviceInterfaceC* device : devices_)
    if (device->get_class_id() == class_id) return device;
  return nullptr;
}

void DeviceContextC::add(DeviceInterfaceC* device) {
  // Add a device only once, since every entry is released separately.
  if (device) devices_.push_back(device);
}

void DeviceContextC::remove(const ClassIdC& class_id) {
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if ((*it)->get_class_id() == class_id) {
      DeviceInterfaceC* device = *it;
      // Erasing first means the list no longer holds the device while it is being released.
      devices_.erase(it);
      device->release();
      return;
    }
  }
}

int DeviceContextC::get_count() { return static_cast<int>(devices_.size()); }

DeviceInterfaceC* DeviceContextC::get(int index) {
  // The cast turns -1 into 4294967295, so one comparison rejects negative and too large indexes.
  if (static_cast<unsigned>(index) >= devices_.size()) return nullptr;
  return devices_[static_cast<unsigned>(index)];
}
