/*
 * Builds IndoorIDs from text and formats them back as text, both through the identifier helpers
 * declared in feature_id.h.
 */
#include "model/indoor_id.h"

#include "model/feature_id.h"

namespace krvcore::model {

IndoorID::IndoorID(const char* text) {
  uint64_t cell = 0, fingerprint = 0;
  // If the text does not parse, the ID keeps its defaults: both numbers 0 and not valid.
  if (GetCellIdAndFingerprintFromString(text, &cell, &fingerprint))
    *this = IndoorID(cell, fingerprint);
}

std::string IndoorID::ServerString() const {
  return IdentifierServerString(valid_, cell_id_, fingerprint_);
}

std::string IndoorID::StringValue() const {
  return IdentifierStringValue(valid_, cell_id_, fingerprint_);
}

}  // namespace krvcore::model
