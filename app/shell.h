// The application shell: everything the entry function does, from the
// command line to the end of play.
#pragma once

class PlayerC;

int shell_main(int argc, char** argv);

// What the setup dialog's wait for the user prepares, with no window shown:
// SDL's video, its GL library, the context the device window's shares with
// and GL's entry points.
void prepare_graphics_while_setup_waits();

// What follows the setup dialog's OK, with the choices in shell_state(): the
// loading dialog, the modules, the composition, then play to its end.
int start_after_setup();

// Hands the music to the player and loads the composition, from the
// executable's resources or, in the disk start modes, from "music.mp3" and
// "demo.dmo" in the working directory; the progress total is set from the
// composition's top-level chunks first. A failure is fatal, unless a quit
// signal ended the load (the caller then ends as a quit does).
void load_music_and_composition(PlayerC* player, int mode);
