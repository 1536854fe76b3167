/*
 * Process entry point; the shell's result becomes the exit status.
 */
#include "app/shell.h"

int main(int argc, char** argv) { return shell_main(argc, argv); }
