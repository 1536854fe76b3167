// Waiting until a graphics device has drawn what it was asked to. Drivers
// may queue drawing until the next swap; a caller that wants the work done
// now (the player, before the music starts) finishes the device. The
// operation is not in the graphics device's table of operations, whose order
// modules rely on: a device offers it as an interface of its own through
// query_interface, and a device without it answers null and is not waited on.
#pragma once
#include <cstdint>

#include "engine/devices/device_interface.h"

namespace class_ids {
inline constexpr uint32_t kSuperFinish = 0x3000005;  // never stored in a composition
}
static constexpr SuperClassIdC FINISH_SUPERCLASS_ID(class_ids::kSuperFinish);

// Not stored in compositions: save and load do nothing. Owned by its device.
class FinishInterfaceC : public DeviceInterfaceC {
 public:
  SuperClassIdC get_super_class_id() override;
  int save(FileSaverC* saver) override;
  int load(FileLoaderC* loader) override;

  // Returns once everything drawn so far through the device is drawn.
  virtual void finish() = 0;
  // Whether the device's driver builds what a new combination of states
  // needs at its first draw (about 15 ms for a scene's): the player then
  // draws the composition's later moments once before the music, unseen.
  virtual bool builds_at_first_use() { return false; }

 protected:
  ~FinishInterfaceC() override;
};

// The device's finish, when it has one.
void finish_drawing(GraphicsDeviceC& device);
// Whether the device has a finish that says its driver builds at first use.
bool builds_at_first_use(GraphicsDeviceC& device);
