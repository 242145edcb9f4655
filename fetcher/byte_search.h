#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/foundation/data.h"

// Finds the first place in haystack where needle starts: a whole match, or a prefix of needle
// that runs into the haystack's end. Returns the number of needle bytes matched there (the
// needle's length for a whole match) and sets foundOffset; 0 and offset 0 when there is none.
size_t FindBytes(const uint8_t* needle, size_t needleLength, const uint8_t* haystack,
                 size_t haystackLength, size_t* foundOffset);

// Every occurrence of target in data made of several ranges, one after another, including
// occurrences that begin in one range and end in a later one. Offsets count from the start of
// the first range; a block number is the index of the range where the occurrence begins.
// Occurrences inside one range do not overlap.
void SearchDataForBytes(const std::vector<platform::Data>& ranges, const uint8_t* target,
                        size_t targetLength, std::vector<uint64_t>* foundOffsets,
                        std::vector<uint64_t>* foundBlockNumbers);
