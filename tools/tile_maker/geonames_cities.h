#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/data.h"

// Reads the GeoNames cities of the demo's geodata: a file of length-delimited city records.
//
// Each record may carry: 1 id (zig-zag), 2 name, 3 country code, 4 alternative name, 5 and 6
// municipality names, 7 feature code, 8 admin code (strings), 9 population (varint), 10 and 11
// longitude and latitude as zig-zag deltas in 10^-5 degrees. The deltas run across the whole file,
// so every record is decoded in order and the sums are kept in 64 bits; a record whose position
// leaves the globe is still summed but not kept. A file that ends inside a record, or has more
// records than kMaxCities, is refused with CitiesError.
namespace tile_maker {

struct City {
  int64_t id = 0;
  std::string name;
  std::string country;
  int64_t population = 0;
  double lng = 0;
  double lat = 0;
};

class CitiesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr size_t kMaxCities = 1 << 21;

std::vector<City> ReadGeoNamesCities(const platform::Data& file);
std::vector<City> ReadGeoNamesCitiesFile(const std::string& path);

}  // namespace tile_maker
