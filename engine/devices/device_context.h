// The player's devices for one composition, in the order they were added.
// The context owns them: removal and destruction release them.
#pragma once
#include <vector>

#include "engine/classes/class_id.h"

class DeviceInterfaceC;

class DeviceContextC {
 public:
  DeviceContextC() {}
  DeviceContextC(const DeviceContextC&) = delete;
  DeviceContextC& operator=(const DeviceContextC&) = delete;

  // Releases every device in list order.
  virtual ~DeviceContextC();
  // The first device, in list order, of that family or class; null when none.
  virtual DeviceInterfaceC* find_by_super_class(const SuperClassIdC& super_class_id);
  virtual DeviceInterfaceC* find_by_class(const ClassIdC& class_id);
  // Takes ownership; null is ignored.
  virtual void add(DeviceInterfaceC* device);
  // Releases the first device of that class, keeping the order of the rest.
  virtual void remove(const ClassIdC& class_id);
  virtual int get_count();
  // Null when index is negative or not below the count.
  virtual DeviceInterfaceC* get(int index);

 private:
  std::vector<DeviceInterfaceC*> devices_;
};
