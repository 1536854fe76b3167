// Shared tail of the decoders.
#pragma once
#include <cstdint>

#include "plugins/image/image_decode.h"

using ReadImageFn = bool (*)(const uint8_t* bytes, uint32_t size, DecodedImageC* out);

// Runs read, then power-of-two sizing; *out is set only when both succeed.
bool read_and_fit(ReadImageFn read, const uint8_t* bytes, uint32_t size, DecodedImageC* out);
