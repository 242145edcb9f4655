/*
 * Decodes a sequence of varint-length-prefixed protobuf city records into City values.
 * ReadGeoNamesCitiesFile only loads a file's bytes and passes them to ReadGeoNamesCities. That
 * function walks the records in order, decoding each one under a length limit. It keeps longitude
 * and latitude as running sums across records and rethrows decoder errors as CitiesError.
 */
#include "tools/tile_maker/geonames_cities.h"

#include <fstream>
#include <iterator>

#include "proto/coded_input_stream.h"
#include "proto/pb_exceptions.h"

namespace tile_maker {
namespace {

constexpr int32_t kWireVarint = 0;
constexpr double kDegreesPerUnit = 1e-5;
constexpr uint32_t kMaxRecordLength = 1 << 16;

}  // namespace

std::vector<City> ReadGeoNamesCities(const platform::Data& file) {
  KRVx_PBCodedInputStream input(file);
  std::vector<City> cities;
  // These sums of zig-zag deltas live outside the record loop, so they carry from one record to
  // the next, dropped records included.
  int64_t lng = 0;
  int64_t lat = 0;
  size_t records = 0;
  try {
    while (!input.isAtEnd()) {
      if (++records > kMaxCities) throw CitiesError("too many city records");
      uint32_t length = input.readRawVarint32();
      if (length > kMaxRecordLength) throw CitiesError("city record too long");
      // The pushed limit makes the inner isAtEnd report true at the record's end. popLimit
      // restores the outer limit afterwards.
      uint64_t outer = input.pushLengthLimit(length);
      City city;
      while (!input.isAtEnd()) {
        int32_t tag = input.readTag();
        int32_t field = tag >> 3;
        bool varint = (tag & 7) == kWireVarint;
        if (field == 1 && varint) city.id = input.readSInt64();
        else if (field == 2) city.name = input.readString();
        else if (field == 3) city.country = input.readString();
        else if (field == 9 && varint) city.population = static_cast<int64_t>(input.readUInt64());
        else if (field == 10 && varint) lng += input.readSInt64();
        else if (field == 11 && varint) lat += input.readSInt64();
        else input.skipField(tag);
      }
      input.popLimit(outer);
      // For example, longitude deltas 1234567 and then -234567 sum to 1000000, which is 10.0
      // degrees for the second record.
      city.lng = static_cast<double>(lng) * kDegreesPerUnit;
      city.lat = static_cast<double>(lat) * kDegreesPerUnit;
      // The sums are already updated here, so a dropped record still shifts every later position.
      if (city.lng < -180 || city.lng > 180 || city.lat < -90 || city.lat > 90) continue;
      cities.push_back(std::move(city));
    }
  } catch (const platform::Exception& e) {
    // Running out of bytes inside a record surfaces here.
    throw CitiesError(std::string("malformed city record: ") + e.what());
  }
  return cities;
}

std::vector<City> ReadGeoNamesCitiesFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw CitiesError("cannot open " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ReadGeoNamesCities(platform::Data(std::move(bytes)));
}

}  // namespace tile_maker
