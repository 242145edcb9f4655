#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/coordinate.h"
#include "platform/foundation/value.h"

// The mean radius of the globe in metres, 6371009.
extern const double kKRVCoordinateEarthMeanRadiusMeters;

// Great-circle distance in metres: 0 when both coordinates are invalid, NaN when one is.
double KRVCoordinatesDistance(KRVCoordinate a, KRVCoordinate b);
// An equirectangular approximation of the squared distance in square metres, taking the short
// way across the antimeridian; the same invalid rules.
double KRVCoordinatesFastDistanceSquared(KRVCoordinate a, KRVCoordinate b);
// Initial bearing in radians in (-pi, pi], 0 north and pi / 2 east; the same invalid rules.
double KRVCoordinatesInitialBearing(KRVCoordinate a, KRVCoordinate b);

// Both differences within the tolerance in degrees (no wrapping); false with an invalid input.
bool KRVCoordinatesAreClose(KRVCoordinate a, KRVCoordinate b, double tolerance);
// Two invalid coordinates are equal; valid ones within 2e-6 degrees on both axes.
bool KRVCoordinatesAreEqual(KRVCoordinate a, KRVCoordinate b);
// 1 for the invalid coordinate.
uint64_t KRVCoordinateHash(KRVCoordinate c);

// "(%f, %f)", or "(invalid coord)".
std::string KRVCoordinateToString(KRVCoordinate c);

// Keyed archiving into a property-list dictionary: the latitude under key + "Lat" and the
// longitude under key + "Long". Decoding gives the invalid coordinate unless both are present.
void KRVCoordinateEncodeToCoder(KRVCoordinate c, platform::Value& coder, std::string_view key);
KRVCoordinate KRVCoordinateDecodeFromCoder(const platform::Value& coder, std::string_view key);

// "latitude,longitude" with optional white space around the parts, read the same way under
// every process locale; anything else gives the invalid coordinate.
KRVCoordinate KRVCoordinateFromCommaSeparatedString(std::string_view text);
