/*
 * Walks a message's descriptor fields in row order and hands each one to a function picked from a
 * table, either by array value type or by raw type code. Call is the shared step: a null entry
 * counts as true, so the walk goes on, and a false answer ends it. The strict walker can start at
 * any row and wraps round, answering the row where it stopped so that a caller can resume there.
 */
#include "proto/pb_field_walkers.h"

#include "proto/pb_generated_message.h"

namespace {

bool Call(PBFieldFunction function, const KRVx_PBFieldDescriptor* field, void* context) {
  return function == nullptr || function(field, context);
}

}  // namespace

void KRVx_PBApplyFunctionsToMessageFields(const PBFieldFunctionsByValueType& table,
                                          const KRVx_PBGeneratedMessage& message, void* context) {
  for (const KRVx_PBFieldDescriptor* field : message.descriptor()->fields()) {
    // Repeated fields all go to the Object entry whatever their element type, so one handler sees
    // every array.
    KRVx_PBArrayValueType valueType = field->isRepeated()
                                          ? KRVx_PBArrayValueTypeObject
                                          : KRVx_PBArrayValueTypeForPBType(field->type());
    if (!Call(table.functions[valueType], field, context)) return;
  }
}

uint64_t KRVx_PBApplyStrictFunctionsToMessageFields(const PBFieldFunctionsByType& table,
                                                    const KRVx_PBGeneratedMessage& message,
                                                    uint64_t startIndex, void* context) {
  auto fields = message.descriptor()->fields();
  uint64_t count = fields.size();
  // A start at or past the end falls back to row 0; with no fields the loop never runs and 0 comes
  // back.
  uint64_t index = startIndex < count ? startIndex : 0;
  for (uint64_t visited = 0; visited < count; ++visited) {
    const KRVx_PBFieldDescriptor* field = fields[index];
    int32_t type = field->type();
    // Row types come from generated tables; anything outside the codes has no function.
    PBFieldFunction function =
        type >= 0 && type < kKRVx_PBTypeCount ? table.functions[type] : nullptr;
    if (!Call(function, field, context)) return index;
    // Wraps from the last row to row 0, so after count steps index is back at the start: with 11
    // rows and a start of 9, the rows visited are 9, 10, then 0 through 8, and the answer is 9.
    index = index + 1 < count ? index + 1 : 0;
  }
  return index;
}

bool KRVx_PBApplyFunctionsBasedOnField(const KRVx_PBFieldDescriptor* field,
                                       const PBFieldFunctionsByValueType& table, void* context) {
  // The repeated flag is not consulted here, so a repeated int32 field uses the Int32 entry rather
  // than Object.
  return Call(table.functions[KRVx_PBArrayValueTypeForPBType(field->type())], field, context);
}
