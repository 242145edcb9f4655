#pragma once

#include <cstdint>

#include "proto/pb_descriptor.h"

class KRVx_PBGeneratedMessage;

// Walks over the fields of a message's class, calling one function per field chosen by the
// field's kind. Merging, sizing and message-file code build their per-type work on these. A
// function answers false to end the walk; a null entry counts as an answer of true.
using PBFieldFunction = bool (*)(const KRVx_PBFieldDescriptor* field, void* context);

// Indexed by KRVx_PBArrayValueType (Object, Bool, Int32, UInt32, Int64, UInt64, Float, Double).
struct PBFieldFunctionsByValueType {
  PBFieldFunction functions[8];
};

// Indexed by KRVx_PBType.
struct PBFieldFunctionsByType {
  PBFieldFunction functions[kKRVx_PBTypeCount];
};

// Every field of the message's class in row order: a repeated field takes the Object entry, a
// singular one the entry of its type's array value type. Stops at the first false.
void KRVx_PBApplyFunctionsToMessageFields(const PBFieldFunctionsByValueType& table,
                                          const KRVx_PBGeneratedMessage& message, void* context);

// Each field at most once by its type code, from the start index (one at or past the end counts
// as 0) round to the field before it; a true moves on to the next field. Answers the index the
// walk reached: where a function answered false, or the start again after a full round.
uint64_t KRVx_PBApplyStrictFunctionsToMessageFields(const PBFieldFunctionsByType& table,
                                                    const KRVx_PBGeneratedMessage& message,
                                                    uint64_t startIndex, void* context);

// The one function for the field's type's array value type (the repeated flag is not looked at);
// its answer, or true for a null entry.
bool KRVx_PBApplyFunctionsBasedOnField(const KRVx_PBFieldDescriptor* field,
                                       const PBFieldFunctionsByValueType& table, void* context);
