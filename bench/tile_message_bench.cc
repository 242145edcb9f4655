// The tile message and the tile reader on two client vector tiles: one made by the project's tile
// writer from a seeded world (islands, settlements, borders and cities), and one of 1,930 small
// features shaped like a city's tile (small_feature_tile.h): parsing and releasing the message,
// writing it, and reading a stored record into features. Peers: protobufjs (node)
// decoding and encoding the same bytes, protozero walking every field of them (the floor for
// any parser), and for the reader raw inflate plus that walk plus decoding every blob's varints.

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <protozero/pbf_reader.hpp>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/node_peer.h"
#include "bench/seeded_tile_world.h"
#include "bench/small_feature_tile.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tiles/vector_tile_test_support.h"

namespace {

// Whether the bytes read as one level of a message: tags of known wire types, lengths inside.
// Checked by hand so that the walk below never throws (exceptions would be the cost measured).
bool LooksLikeMessage(const uint8_t* p, const uint8_t* end) {
  auto varint = [&](uint64_t* v) {
    *v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (p >= end) return false;
      const uint8_t byte = *p++;
      *v |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  };
  while (p < end) {
    uint64_t tag = 0;
    uint64_t value = 0;
    if (!varint(&tag) || (tag >> 3) == 0) return false;
    switch (tag & 7) {
      case 0:
        if (!varint(&value)) return false;
        break;
      case 1:
        if (end - p < 8) return false;
        p += 8;
        break;
      case 2:
        if (!varint(&value) || value > static_cast<uint64_t>(end - p)) return false;
        p += value;
        break;
      case 5:
        if (end - p < 4) return false;
        p += 4;
        break;
      default:
        return false;
    }
  }
  return true;
}

// Walks every field; a length-delimited field is walked as a message when it reads as one,
// else its bytes are taken as varints (the vertex blobs) when `varints` is set.
void Walk(protozero::data_view view, bool varints, uint64_t* sink) {
  protozero::pbf_reader message(view);
  while (message.next()) {
    switch (message.wire_type()) {
      case protozero::pbf_wire_type::varint:
        *sink += message.get_uint64();
        break;
      case protozero::pbf_wire_type::fixed64:
        *sink += message.get_fixed64();
        break;
      case protozero::pbf_wire_type::fixed32:
        *sink += message.get_fixed32();
        break;
      case protozero::pbf_wire_type::length_delimited: {
        const protozero::data_view inner = message.get_view();
        const auto* p = reinterpret_cast<const uint8_t*>(inner.data());
        const auto* end = p + inner.size();
        if (LooksLikeMessage(p, end)) {
          Walk(inner, varints, sink);
        } else if (varints) {
          uint32_t v = 0;
          int shift = 0;
          for (; p < end; ++p) {
            v |= static_cast<uint32_t>(*p & 0x7F) << (shift & 31);
            shift += 7;
            if ((*p & 0x80) == 0) {
              *sink += (v >> 1) ^ (~(v & 1) + 1);
              v = 0;
              shift = 0;
            }
          }
        }
        break;
      }
      default:
        message.skip();
    }
  }
}

std::vector<uint8_t> RawInflate(const uint8_t* data, size_t size, size_t expected) {
  std::vector<uint8_t> out(expected);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// Every row for one tile; 1 when the tile or a peer fails.
int MeasureTile(const char* title, const platform::Data& bytes, int zoom, int x, int y) {
  if (bytes.size() == 0) return 1;
  auto* registry = KRVx_TVBCClientVectorTileExtensionsRoot::extensionRegistry();
  auto parsed = KRVx_TVBCClientVectorTile::parseFromData(bytes, registry);
  if (!parsed || !LooksLikeMessage(bytes.bytes(), bytes.bytes() + bytes.size())) return 1;
  const platform::Data record = vector_tile_test::Record(*parsed);
  auto coords = vector_tile_test::Coords(zoom, x, y);
  auto tile = KRVVectorTile::unpackedWithTileCoords(coords, nullptr, record, false, 0,
                                                    KRVTileTypeBase(), 1000);
  if (!tile) return 1;
  std::printf("%s: %zu bytes, %zu features, record %zu bytes\n", title, bytes.size(),
              tile->features().size(), record.size());

  char path[] = "/tmp/krv-tile-message-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  if (write(fd, bytes.bytes(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
  close(fd);
  krvbench::NodePeer protobufjs(KRV_BENCH_SOURCE_DIR "/peers/protobufjs_peer.mjs",
                                {KRV_BENCH_NODE_MODULES "/protobufjs", KRV_BENCH_REPO_ROOT, path,
                                 "proto/messages/client_vector_tile.proto",
                                 "proto/messages/client_vector_tile_extensions.proto"});
  std::remove(path);
  if (!protobufjs.ok()) {
    std::fprintf(stderr, "protobufjs did not start: run npm ci in tools/wirecheck\n");
    return 1;
  }

  constexpr int kWarm = 5;
  constexpr int kRuns = 31;
  std::vector<double> parse, walk, jsDecode, writeTimes, jsEncode, read, readPeer;
  uint64_t sink = 0;
  const protozero::data_view view(reinterpret_cast<const char*>(bytes.bytes()), bytes.size());
  const auto* deflated = record.bytes() + KRVVectorTile::tileEncodedHeaderSize();
  const size_t deflatedSize = record.size() - KRVVectorTile::tileEncodedHeaderSize();
  for (int run = 0; run < kWarm + kRuns; ++run) {
    const double a = krvbench::Microseconds([&] {
      auto m = KRVx_TVBCClientVectorTile::parseFromData(bytes, registry);
      sink += m ? 1 : 0;
    });
    const double b = krvbench::Microseconds([&] { Walk(view, false, &sink); });
    const double c = protobufjs.Run("decode");
    const double d = krvbench::Microseconds([&] { sink += parsed->data().size(); });
    const double e = protobufjs.Run("encode");
    const double f = krvbench::Microseconds([&] {
      auto t = KRVVectorTile::unpackedWithTileCoords(coords, nullptr, record, false, 0,
                                                     KRVTileTypeBase(), 1000);
      sink += t ? t->features().size() : 0;
    });
    const double g = krvbench::Microseconds([&] {
      const std::vector<uint8_t> inflated = RawInflate(deflated, deflatedSize, bytes.size());
      Walk(protozero::data_view(reinterpret_cast<const char*>(inflated.data()), inflated.size()),
           true, &sink);
    });
    if (c < 0 || e < 0) return 1;
    if (run < kWarm) continue;
    parse.push_back(a);
    walk.push_back(b);
    jsDecode.push_back(c);
    writeTimes.push_back(d);
    jsEncode.push_back(e);
    read.push_back(f);
    readPeer.push_back(g);
  }
  const auto size = static_cast<double>(bytes.size());
  using krvbench::PrintRow;
  using krvbench::Summarise;
  PrintRow("parse + release vs protobufjs decode", Summarise(parse), Summarise(jsDecode), size,
           "MB/s");
  PrintRow("parse + release vs protozero field walk", Summarise(parse), Summarise(walk), size,
           "MB/s");
  PrintRow("write the message vs protobufjs encode", Summarise(writeTimes), Summarise(jsEncode),
           size, "MB/s");
  PrintRow("reader, record -> features vs inflate+walk", Summarise(read), Summarise(readPeer), size,
           "MB/s");
  return sink == 0 ? 1 : 0;
}

}  // namespace

int main() {
  if (MeasureTile("tile message (seeded world)", krvbench::SeededTileBytes(), krvbench::kZoom,
                  krvbench::kX, krvbench::kY) != 0) {
    return 1;
  }
  return MeasureTile("tile message (1,930 small features)", krvbench::SmallFeatureTileBytes(),
                     krvbench::kSmallFeatureZoom, krvbench::kSmallFeatureX,
                     krvbench::kSmallFeatureY);
}
