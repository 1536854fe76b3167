// The one sequence that gives a player its classes, shared by the shell and
// the tools: the scene-graph stream classes, the built-in classes, the plasma
// module's, then PlayerC::init, which registers the three scene classes last.
#pragma once
#include <cstdint>

class PlayerC;

// Where the plasma module comes from.
enum class PlasmaModuleE { none, disk, memory };

// plasma_module is the file name on disk or the "DLL" resource's name. A
// module that cannot be loaded ends the process through fatal_error, as in
// the shell. False when the player does not initialise.
bool register_player_classes(PlayerC& player, uint8_t fullscreen, PlasmaModuleE from, const char* plasma_module);
