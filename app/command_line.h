// The single optional command-line switch of the player.
#pragma once

enum class CommandActionE {
  run,          // play (start mode says where the files come from)
  export_dlls,  // "/ed": write the sound and plasma modules next to the executable
  export_demo,  // "/em": write the composition and the music
  export_all,   // "/ea": both of the above
};

// Where a played composition takes its files from.
enum StartModeE : int {
  START_EMBEDDED = 0,
  START_DISK_DLLS = 4,   // "/sd"
  START_DISK_MEDIA = 5,  // "/sm"
  START_DISK_ALL = 6,    // "/sa"
};

struct CommandLineS {
  bool valid = true;  // false for two or more arguments
  CommandActionE action = CommandActionE::run;
  int start_mode = START_EMBEDDED;
};

// argv[0] is the program and does not count as an argument. The one argument
// is compared without regard to ASCII case; anything unknown plays normally.
CommandLineS parse_command_line(int argc, const char* const* argv);
