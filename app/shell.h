// The application shell: everything the entry function does, from the
// command line to the end of play.
#pragma once

int shell_main(int argc, char** argv);
