#include "app/shell.h"

#include "app/command_line.h"
#include "app/fatal_error.h"

int shell_main(int argc, char** argv) {
  const CommandLineS command = parse_command_line(argc, argv);
  if (!command.valid) fatal_error("Invalid command-line parameters.", 1);
  return 0;
}
