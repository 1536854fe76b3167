/*
 * Holds one state for the whole process, built when first asked for.
 */
#include "app/shell_state.h"

ShellStateS& shell_state() {
  static ShellStateS state;
  return state;
}
