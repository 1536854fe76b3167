/*
 * Maps type names to factories: enrollment writes one shared map, lookup reads it.
 */
#include "scenegraph/core/factory_map.h"

FactoryMapType& FactoryMap() {
  static FactoryMapType map;
  return map;
}

bool EnrollFactoryEntry(const TypeRecord* record, const FactoryEntry& entry) {
  if (record == nullptr || !record->registered) return false;
  FactoryMap()[record->name] = entry;
  return false;
}

const FactoryEntry* FindFactory(std::string_view type_name) {
  FactoryMapType& map = FactoryMap();
  auto it = map.find(type_name);
  // The pointer outlives later enrollments, since map insertions move no nodes; re-enrolling a
  // name overwrites its entry in place.
  return it == map.end() ? nullptr : &it->second;
}

Object* ReadNothing(ObjectStream&) { return nullptr; }
