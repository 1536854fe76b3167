/*
 * Expands the class list into the constant table of type records, each base being a pointer into
 * that same table.
 */
#include "scenegraph/core/type_record.h"

namespace {
constexpr bool kAbstractAbstract = true, kAbstractConcrete = false, kAbstractUnregistered = false;
constexpr bool kRegisteredAbstract = true, kRegisteredConcrete = true, kRegisteredUnregistered = false;
}  // namespace

// Index 0 lists itself as base; it gets null, so walks up the tree end there.
#define QB_TYPE_ROW(cls, base, kind)                                                     \
  {static_cast<int32_t>(TypeIndex::cls) == 0 ? nullptr : &kTypeRecords[static_cast<int32_t>(TypeIndex::base)], \
   "Ovk" #cls, kAbstract##kind, kRegistered##kind},

constinit const TypeRecord kTypeRecords[kTypeRecordCount] = {QB_SCENE_TYPES(QB_TYPE_ROW)};

#undef QB_TYPE_ROW

static_assert(kTypeRecordCount == 104, "the class tree has 104 records");
