// The classes a player of the tools knows, registered as the shell registers
// them: the built-in classes, the plasma module's, then PlayerC::init with its
// three scene classes.
#pragma once

#include "app/plugin_modules.h"

class PlayerC;

// The plasma module's classes: from the named module file, else from the copy
// embedded in the tool itself (the bytes the player embeds); none when the
// tool carries no copy. A module that cannot be loaded ends the process
// through fatal_error, as in the shell.
void register_plasma_classes(const char* plasma_module, const ClassSinkF& sink);

// False when the player does not initialise.
bool register_shell_classes(PlayerC& player, const char* plasma_module);

// The same after the modules of the working directory's plugins folder, as
// the player loads them before its own classes, so that a tool that loads a
// composition finds the classes the player would find.
bool register_player_classes_with_plugins(PlayerC& player, const char* plasma_module);
