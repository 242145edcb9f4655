/*
 * Turns one reverse-geocoding result message into an address by copying its text lines and
 * whichever structured fields the message has, and renders it as a multi-line description. The
 * coordinate is stored as given, not read from the message.
 */
#include "services/address.h"

#include <cstdio>

#include "proto/messages/address.pb.h"
#include "proto/messages/reversegeocode.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/pb_object.h"

KRVAddress::KRVAddress(const KRVx_PXHReverseGeocodeResultProto& result,
                       platform::LocationCoordinate2D coordinate)
    : coordinate_(coordinate) {
  if (auto lines = result.addressLineArray()) {
    // Only boxed-string entries become lines; any other object in the array is skipped, and the
    // rest keep their order.
    for (const auto& object : lines->objects()) {
      if (auto text = std::dynamic_pointer_cast<const PBBoxedString>(object))
        lines_.push_back(text->value());
    }
  }
  // Without a structured address every field stays empty, but the lines are kept.
  if (!result.hasStructuredAddress()) return;
  const auto& address = *result.structuredAddress();
  if (address.hasThoroughfare()) thoroughfare_ = address.thoroughfare();
  if (address.hasDependentLocality()) subLocality_ = address.dependentLocality();
  if (address.hasLocality()) locality_ = address.locality();
  if (address.hasRegion()) administrativeArea_ = address.region();
  if (address.hasPostalCode()) postalCode_ = address.postalCode();
  if (address.hasCountryName()) country_ = address.countryName();
}

std::optional<std::string> KRVAddress::addressLine1() const {
  if (lines_.empty()) return std::nullopt;
  return lines_[0];
}

std::optional<std::string> KRVAddress::addressLine2() const {
  if (lines_.size() < 2) return std::nullopt;
  return lines_[1];
}

std::string KRVAddress::description() const {
  std::string text = "KRVAddress {\n";
  // The invalid default coordinate of a default-built address is left out of the text.
  if (platform::LocationCoordinate2DIsValid(coordinate_)) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "coordinate: (%f, %f)\n", coordinate_.latitude,
                  coordinate_.longitude);
    text += buffer;
  }
  if (!lines_.empty()) {
    text += "lines: ";
    // Lines are joined with commas, so the lines "A St" and "B Town" give "lines: A St, B Town".
    for (size_t i = 0; i < lines_.size(); ++i) text += (i ? ", " : "") + lines_[i];
    text += "\n";
  }
  const std::pair<const char*, const std::optional<std::string>*> fields[] = {
      {"thoroughfare", &thoroughfare_}, {"subLocality", &subLocality_},
      {"locality", &locality_},         {"administrativeArea", &administrativeArea_},
      {"postalCode", &postalCode_},     {"country", &country_},
  };
  for (const auto& [name, value] : fields) {
    // Absent fields are skipped, so an address with only a locality prints that one field between
    // the braces.
    if (*value) text += std::string(name) + ": " + **value + "\n";
  }
  return text + "}\n";
}
