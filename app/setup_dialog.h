// The setup dialog's procedure and the nine resolutions it offers. The
// procedure knows no toolkit: it talks to the dialog through DialogControls.
#pragma once
#include <cstdint>

#include "platform/dialogs.h"

struct ResolutionS {
  const char* text;
  int width, height;
};

inline constexpr int kResolutionCount = 9;
inline constexpr ResolutionS kResolutions[kResolutionCount] = {
    {"400x300", 400, 300},   {"512x384", 512, 384},     {"640x480", 640, 480},
    {"800x600", 800, 600},   {"1024x768", 1024, 768},   {"1152x864", 1152, 864},
    {"1280x960", 1280, 960}, {"1280x1024", 1280, 1024}, {"1600x1200", 1600, 1200},
};

// The size the player is asked for: the row of index, 640 x 480 for any
// index outside the table.
ResolutionS resolution_for_index(int index);

// The hidden "www" button's page.
inline constexpr const char* kWebPage = "https://quenbrath.example.org/";

// Initialisation fills the dialog from the shell's state; OK stores the
// check box and the list's selection there and ends with 1; Cancel ends with
// 2. Answers true only for the initialisation.
bool setup_dialog_proc(platform::DialogControls* dialog, uint32_t message, uintptr_t wparam, intptr_t lparam);
