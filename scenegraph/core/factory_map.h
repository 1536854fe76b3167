// The process-wide registry from stream type name to the functions that
// create objects of a class. Built on first use; each class's EnrollFactory
// fills its entry (idempotently) when its folder's registration function
// runs (scenegraph/scene_graph_classes.h). Nothing removes entries.
#pragma once
#include <map>
#include <string>
#include <string_view>

#include "scenegraph/core/object.h"

struct FactoryEntry {
  StreamFactory stream_factory = nullptr;
  DefaultCreator default_creator = nullptr;
  // A default-constructed object of the class, for tools and tests; null for
  // abstract classes.
  DefaultCreator construct = nullptr;
};

// Keyed by the type name, compared byte by byte.
using FactoryMapType = std::map<std::string, FactoryEntry, std::less<>>;

FactoryMapType& FactoryMap();

// Enters (or overwrites) the entry under the record's name. Records that are
// never registered (the renderers) are refused. Always false.
bool EnrollFactoryEntry(const TypeRecord* record, const FactoryEntry& entry);

// Null when no class registered the name.
const FactoryEntry* FindFactory(std::string_view type_name);

// Registration bodies for a class's .cpp file; the stream factory of a
// concrete class is ReadNewObject<Class> (object_stream.h).
#define QB_OBJECT_ENROLL(Class)                                                         \
  bool Class::EnrollFactory() {                                                         \
    return EnrollFactoryEntry(TYPE, {&ReadNewObject<Class>, nullptr, &ConstructObject<Class>}); \
  }
#define QB_OBJECT_ENROLL_WITH_CREATOR(Class)                                            \
  bool Class::EnrollFactory() {                                                         \
    return EnrollFactoryEntry(                                                          \
        TYPE, {&ReadNewObject<Class>, &ConstructObject<Class>, &ConstructObject<Class>}); \
  }
#define QB_OBJECT_ENROLL_ABSTRACT(Class) \
  bool Class::EnrollFactory() { return EnrollFactoryEntry(TYPE, {&ReadNothing, nullptr, nullptr}); }

template <class T>
Object* ConstructObject() {
  return new T;
}

// The stream factory of abstract classes: creates nothing, reads nothing.
Object* ReadNothing(ObjectStream& stream);
