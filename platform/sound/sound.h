// Inside the sound module: what the entry points share with tests and the
// benchmark. Test hooks make device opening or allocations fail so that the
// error paths can be shown; the module itself never sets them.
#pragma once
#include <cstdint>

namespace platform::sound {

// Scales interleaved stereo frames in place for a pan value: -1 leaves the
// stereo as recorded, 0 to 255 move it from left to right.
void apply_pan(int16_t* frames, uint32_t count, int pan);

namespace test_hooks {
// While on, opening an audio device fails, on every driver.
void fail_device_open(bool on);
// The allocation after `successes` more successful ones fails; -1: none.
void fail_allocation_after(int successes);
// The no-device notice is said again at the next fallback.
void forget_silent_notice();
// While on, Init leaves SDL's device paused and the test plays the device:
// pull() runs the audio callback for one obtained buffer, as SDL's thread
// would, into obtained_frames() stereo frames at out.
void pull_buffers_myself(bool on);
uint32_t obtained_frames();
void pull(int16_t* out);
// The time the module reads, in nanoseconds; negative: the monotonic clock.
void set_clock_ns(int64_t ns);
}  // namespace test_hooks

}  // namespace platform::sound
