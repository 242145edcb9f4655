/*
 * Searches bytes spread over several ranges, where a match may start near one range's end and
 * finish in later ranges. FindBytes returns either a whole match or a prefix of the needle cut off
 * by the haystack's end. SearchDataForBytes keeps such a prefix as pending and tries to continue
 * it at the very start of the next range. Each match is recorded only once all its bytes are
 * found, at its offset from the start of the first range and under the block where it began.
 */
#include "fetcher/byte_search.h"

#include <algorithm>
#include <cstring>

size_t FindBytes(const uint8_t* needle, size_t needleLength, const uint8_t* haystack,
                 size_t haystackLength, size_t* foundOffset) {
  *foundOffset = 0;
  // An empty needle or haystack finds nothing and leaves the offset at 0.
  if (needleLength == 0 || haystackLength == 0) return 0;
  size_t position = 0;
  while (position < haystackLength) {
    // memchr jumps to the next copy of the needle's first byte, so memcmp runs only at likely
    // starts.
    const void* hit = std::memchr(haystack + position, needle[0], haystackLength - position);
    if (!hit) break;
    size_t offset = static_cast<size_t>(static_cast<const uint8_t*>(hit) - haystack);
    // Near the end only the bytes left are compared. For needle "abcd" at offset 2 of "xxab", two
    // bytes match and 2 is returned.
    size_t compared = std::min(needleLength, haystackLength - offset);
    if (std::memcmp(haystack + offset, needle, compared) == 0) {
      *foundOffset = offset;
      return compared;
    }
    // A failed candidate moves the search one byte on, so overlapping candidates are still tried.
    position = offset + 1;
  }
  return 0;
}

void SearchDataForBytes(const std::vector<platform::Data>& ranges, const uint8_t* target,
                        size_t targetLength, std::vector<uint64_t>* foundOffsets,
                        std::vector<uint64_t>* foundBlockNumbers) {
  // An empty target finds nothing and leaves both outputs untouched.
  if (targetLength == 0) return;
  auto record = [&](uint64_t offset, uint64_t block) {
    if (foundOffsets) foundOffsets->push_back(offset);
    if (foundBlockNumbers) foundBlockNumbers->push_back(block);
  };
  uint64_t rangeStart = 0;
  size_t pendingLength = 0;
  uint64_t pendingBlock = 0;
  // The increment also runs on continue, so rangeStart always holds the offset of the range being
  // read.
  for (uint64_t block = 0; block < ranges.size(); rangeStart += ranges[block].size(), ++block) {
    const uint8_t* bytes = ranges[block].bytes();
    const size_t size = ranges[block].size();
    if (pendingLength > 0) {
      size_t offset = 0;
      size_t matched =
          FindBytes(target + pendingLength, targetLength - pendingLength, bytes, size, &offset);
      // A continuation counts only at offset 0; a match further in does not join the bytes before
      // it.
      if (matched > 0 && offset == 0 && pendingLength + matched < targetLength) {
        // The whole range continues the match, which goes on into the next one.
        pendingLength += matched;
        continue;
      }
      // The start lies pendingLength bytes before this range. For "abcd" over "xxab" and "cdyy",
      // it is recorded at 4 - 2 = 2 in block 0. A failed continuation drops the prefix, and this
      // range is then searched from its first byte.
      if (matched > 0 && offset == 0) record(rangeStart - pendingLength, pendingBlock);
      pendingLength = 0;
    }
    size_t position = 0;
    while (position < size) {
      size_t offset = 0;
      size_t matched = FindBytes(target, targetLength, bytes + position, size - position, &offset);
      if (matched == 0) break;
      // A partial match can only run into the range's end, so nothing further in this range is
      // searched.
      if (matched < targetLength) {
        pendingLength = matched;
        pendingBlock = block;
        break;
      }
      record(rangeStart + position + offset, block);
      // Skipping the whole target keeps matches in one range from overlapping.
      position += offset + targetLength;
    }
  }
}
