// Gizmos whose parameter list is stored with each parameter's kind, name and
// style, so that the list is rebuilt from the file alone: the Render State
// effect's groups and the scene player's track groups share this format.
//   0x1000  the gizmo's name and flags, then the flags again
//   0x1500  u32 count, then per parameter a chunk 0x2000 + id holding
//           u32 kind, string name, u32 style and the parameter's own chunks
#pragma once
#include <cstdint>
#include <vector>

#include "engine/model/child_list.h"

class FileLoaderC;
class FileSaverC;
class GizmoC;
class ParamC;

// A fresh parameter of that kind number (1 int ... 7 file), as a load makes
// it: zero values, no range, the kind's usual step; null for an unknown kind.
ParamC* new_param_of_kind(int kind, GizmoC* parent, const char* name, int id, int style);

// Both chunks; the first failing code.
int save_described_gizmo(FileSaverC* saver, GizmoC* gizmo, const ChildVectorT<ParamC>& params);

// What a stored count that names more parameter chunks than the list chunk
// holds does to the load.
enum class DescribedCount {
  kEndsAtChunkEnd,  // the list ends with its chunk
  kMustFit,         // the load fails with 5
};

// Reads both chunks into the gizmo: its fields, and every stored parameter
// of a known kind handed to add (which takes ownership); parameters of an
// unknown kind are skipped with their chunk. 0 at the end of the enclosing
// chunk, else the first failing code.
int load_described_gizmo(FileLoaderC* loader, GizmoC* gizmo, DescribedCount rule, void (*add)(GizmoC*, ParamC*));
