/*
 * Cuts a copy number off the name, asks the context's file interface for a handle and prepares an
 * animated importable before handing the handle back.
 */
#include "scenegraph/core/player_file.h"

#include <string>

#include "engine/model/file_handle.h"
#include "engine/model/importable.h"
#include "platform/debug.h"
#include "scenegraph/core/player_context.h"

FileHandleC* find_player_file(PlayerContext* context, const char* name, SuperClassIdC super_class_filter,
                              ClassIdC class_filter) {
  if (!context || !context->fileInterface) return nullptr;
  // Building a std::string from a null pointer is undefined, so a null name becomes an empty one.
  std::string file_name = name ? name : "";
  // Exporters number copies of one file as "name.ext.N".
  const size_t first_dot = file_name.find('.');
  // In "wood.png.001" the dots sit at 4 and 8, and resizing to 8 leaves "wood.png".
  if (first_dot != std::string::npos) {
    const size_t second_dot = file_name.find('.', first_dot + 1);
    if (second_dot != std::string::npos) file_name.resize(second_dot);
  }
  FileHandleC* handle = context->fileInterface->find_file(file_name.c_str(), super_class_filter, class_filter);
  if (!handle) {
    const std::string line = "No file handle for '" + file_name + "'!\n";
    platform::debug_output(line.c_str());
    return nullptr;
  }
  ImportableC* importable = handle->get_importable();
  if (importable && importable->is_animated())
    importable->show_properties(context->deviceContext, context->timeContext, context->fileInterface);
  return handle;
}
