#pragma once

#include <cstdint>
#include <string>

#include "proto/pb_array.h"

// The per-type rows of the typed arrays: element width, boxing, unboxing and printing, indexed by
// the value type code. The Object row has no boxing and no unboxing function.
struct PBValueTypeRow {
  uint64_t width;
  const char* name;  // as error texts name the type
  PBObjectPtr (*box)(const void* buffer, uint64_t index);
  void (*unbox)(const PBBoxedNumber& number, void* element);
  std::string (*print)(const void* buffer, uint64_t index);
};

extern const PBValueTypeRow PBValueTypes[8];
