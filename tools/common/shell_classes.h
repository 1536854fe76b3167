// The classes a player of the tools knows, registered as the shell registers
// them: the built-in classes, the plasma module's, then PlayerC::init with its
// three scene classes.
#pragma once

#include "app/plugin_modules.h"

class PlayerC;

// False when the player does not initialise. The plasma module's classes come
// from the named module file, else from the copy embedded in the tool itself
// (the bytes the player embeds); none when the tool carries no copy. A module
// that cannot be loaded ends the process through fatal_error, as in the shell.
bool register_shell_classes(PlayerC& player, const char* plasma_module);

// The same after the modules of the working directory's plugins folder, as
// the player loads them before its own classes, so that a tool that loads a
// composition finds the classes the player would find. A named plasma module
// that cannot be read ends the tool with tools::kExitMissingFile, one that
// does not load with tools::kExitLoadFailed, each after a line on standard
// error naming it ("TOOL: MODULE: ...", the box's line for the second).
bool register_player_classes_with_plugins(PlayerC& player, const char* tool, const char* plasma_module);
