#include "engine/classes/data_block.h"

// The key function: the virtual table of DataBlockC lives here.
DataBlockC::~DataBlockC() {}
