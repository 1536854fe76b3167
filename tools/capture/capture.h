// Frames of a loaded composition written to PNG files through the real
// OpenGL device. The composition's graphics devices open windowed at the
// layout size as the player opens them, effects and importables are
// initialised for playback, and every chosen time is drawn by the player's
// own frame function and read back from the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class PlayerC;

struct ShotS {
  int32_t time;  // ticks
  std::string path;
};

// 0 when every PNG was written and no frame left an OpenGL error behind
// (glGetError is read after each one); otherwise 1, the reason in *error:
// a frame that left an error is still written, and the capture stops. The
// player holds a loaded composition; its devices are closed at the end.
int capture_frames(PlayerC& player, const std::vector<ShotS>& shots, std::string* error);

// 8-bit RGB rows, top row first.
bool write_png(const char* path, int width, int height, const std::vector<uint8_t>& rgb, std::string* error);
