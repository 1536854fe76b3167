// The root of every engine object: a flag byte, self-creation and release.
// The order of the virtual operations is the binary interface with plug-in
// modules; EditableC and DeviceInterfaceC continue after them.
#pragma once
#include <cstdint>

class DataBlockC {
 public:
  DataBlockC() : flag_(1) {}
  DataBlockC(const DataBlockC&) = delete;
  DataBlockC& operator=(const DataBlockC&) = delete;

  // A new object of the same class.
  virtual DataBlockC* create() = 0;
  // Destroys the object through its deleting destructor.
  virtual void release() { delete this; }
  // Keeps the low byte and returns it.
  virtual int set_flag(int flag) {
    flag_ = static_cast<uint8_t>(flag);
    return flag_;
  }
  virtual int get_flag() { return flag_; }

 protected:
  // Objects end through release, which keeps creation and destruction in the
  // module that built them.
  virtual ~DataBlockC();

 private:
  uint8_t flag_;
};
