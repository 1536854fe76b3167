// The receiver the player hands to the graphics device's init: it knows the
// scene, the file list and the device context (none owned) and re-initialises
// the effects and importables when notified. The device only stores it.
// The order of the virtual operations is the binary interface with modules.
#pragma once

class SceneC;
class FileListC;
class DeviceContextC;

class DeviceListenerC {
 public:
  DeviceListenerC() : scene_(nullptr), file_list_(nullptr), device_context_(nullptr) {}
  DeviceListenerC(const DeviceListenerC&) = delete;
  DeviceListenerC& operator=(const DeviceListenerC&) = delete;

  virtual ~DeviceListenerC() {}
  virtual void set_scene(SceneC* scene) { scene_ = scene; }
  virtual void set_file_list(FileListC* file_list) { file_list_ = file_list; }
  virtual void set_device_context(DeviceContextC* device_context) { device_context_ = device_context; }
  // Re-initialises effects and importables; only when all three are set.
  // Defined with the player.
  virtual void notify(int reason);

 protected:
  SceneC* scene_;
  FileListC* file_list_;
  DeviceContextC* device_context_;
};
