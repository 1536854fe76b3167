#include "scenegraph/core/factory_map.h"

#include "scenegraph/core/controller.h"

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
  // Object, Controller and VindController live in this library, so the map
  // has them even when no source file of the program includes their headers.
  static const bool core_enrolled = [] {
    Object::EnrollFactory();
    Controller::EnrollFactory();
    VindController::EnrollFactory();
    return true;
  }();
  (void)core_enrolled;
  FactoryMapType& map = FactoryMap();
  auto it = map.find(type_name);
  return it == map.end() ? nullptr : &it->second;
}

Object* ReadNothing(ObjectStream&) { return nullptr; }
