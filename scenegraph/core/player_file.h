// The player file a scene object names (an image, an effect file), found
// through the file interface of the published PlayerContext.
#pragma once
#include "engine/classes/class_id.h"

class FileHandleC;
class PlayerContext;

// Null without a context or a file interface. The name is cut before its
// second '.' ("wood.png.001" asks for "wood.png"; a name with fewer dots is
// used whole) and looked up with both filters; a miss writes "No file handle
// for '<cut name>'!" to the debugger output and answers null. An animated
// importable behind the handle is set up for the player first.
FileHandleC* find_player_file(PlayerContext* context, const char* name, SuperClassIdC super_class_filter,
                              ClassIdC class_filter);
