/*
 * Scans a small table for the optional switch; the first matching row supplies both action and
 * start mode, and without a match the defaults, run and embedded, stand.
 */
#include "app/command_line.h"

#include <strings.h>

namespace {

struct SwitchS {
  const char* text;
  CommandActionE action;
  int start_mode;
};

constexpr SwitchS kSwitches[] = {
    {"/ed", CommandActionE::export_dlls, START_EMBEDDED},
    {"/em", CommandActionE::export_demo, START_EMBEDDED},
    {"/ea", CommandActionE::export_all, START_EMBEDDED},
    {"/sd", CommandActionE::run, START_DISK_DLLS},
    {"/sm", CommandActionE::run, START_DISK_MEDIA},
    {"/sa", CommandActionE::run, START_DISK_ALL},
};

}  // namespace

CommandLineS parse_command_line(int argc, const char* const* argv) {
  CommandLineS result;
  if (argc > 2) {
    result.valid = false;
    return result;
  }
  // A null argv[1] is treated as no argument, because strcasecmp must not be given a null pointer.
  if (argc < 2 || !argv[1]) return result;
  for (const SwitchS& s : kSwitches) {
    // strcasecmp folds ASCII only in the C locale the player runs in.
    if (strcasecmp(argv[1], s.text) == 0) {
      result.action = s.action;
      result.start_mode = s.start_mode;
      break;
    }
  }
  return result;
}
