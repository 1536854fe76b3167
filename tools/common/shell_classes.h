// The classes a player of the tools knows, registered as the shell registers
// them: the built-in classes, the plasma module's (when a module file is
// named), then PlayerC::init with its three scene classes.
#pragma once

class PlayerC;

// False when the player does not initialise. A plasma module that cannot be
// loaded ends the process through fatal_error, as in the shell.
bool register_shell_classes(PlayerC& player, const char* plasma_module);
