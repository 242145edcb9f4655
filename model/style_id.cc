/*
 * Formats the signed style number and unsigned type, joined by an underscore.
 */
#include "model/style_id.h"

#include <cinttypes>

#include "platform/foundation/text.h"

namespace krvcore::model {

std::string StyleID::StringValue() const {
  return platform::StringPrintf("%" PRId64 "_%" PRIu64, style_id, type);
}

}  // namespace krvcore::model
