// Checks of the stream contract that every scene-graph class meets; later
// test binaries call them for their own classes.
#pragma once
#include <cstdint>
#include <vector>

#include "scenegraph/core/object_stream.h"

// Saves the top-level objects, loads the bytes into a new stream and saves
// that again. Expects equal bytes, a size of 13 per top-level object plus
// every registered object's StreamBytes, link IDs 1..N in registration order,
// a loaded graph with as many objects of the same types, and the same link
// structure: every object (known by its ID, which the load keeps) names the
// same objects in its link fields, in order. Returns the bytes.
std::vector<uint8_t> ExpectStreamRoundTrip(const std::vector<Object*>& top_level);

// Every registered concrete class: a default object survives a round trip.
// Every entry's name is "Ovk" + the class name of a record with a parent, and
// abstract classes create nothing.
void ExpectRegistryRoundTrips();
