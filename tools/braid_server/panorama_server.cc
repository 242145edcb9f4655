/*
 * Answers panorama request 40 for tests. ReadPanoramaRequest parses the request with a local
 * PbReader into a PanoramaRequestSeen. answer matches that against the stored panoramas, by id or
 * by nearest position, and writes the reply with a local PbWriter. The setters, requests() and
 * answer share mutex_; answer copies the reply kind and callbacks under it and calls them after
 * releasing it. Tiles and thumbnails are JPEGs drawn with cairo and encoded with libjpeg, unless a
 * TilePainter supplies the tile bytes.
 */
#include "tools/braid_server/panorama_server.h"

#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace braid_server {
namespace {

// A small protocol-buffer writer and reader of our own, so that the server checks the client's
// messages instead of sharing its code.
class PbWriter {
 public:
  void varint(uint64_t v) {
    // Writes seven bits per byte, low bits first, with the high bit set on every byte but the
    // last: 300 goes out as 0xAC 0x02.
    while (v >= 0x80) {
      out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<char>(v));
  }
  // The key is field << 3 | wire type: field 2 with wire type 2 gives 0x12.
  void tag(int field, int wireType) { varint((static_cast<uint64_t>(field) << 3) | wireType); }
  // int32 values go out sign-extended to 64 bits, as the format wants.
  void int32(int field, int32_t v) {
    tag(field, 0);
    varint(static_cast<uint64_t>(static_cast<int64_t>(v)));
  }
  void bytes(int field, const std::string& v) {
    tag(field, 2);
    varint(v.size());
    out_ += v;
  }
  // Wire types 3 and 4 bracket the body inline with no length. message instead builds the body in
  // a writer of its own and then length-prefixes it.
  void group(int field, const std::function<void(PbWriter&)>& body) {
    tag(field, 3);
    body(*this);
    tag(field, 4);
  }
  void message(int field, const std::function<void(PbWriter&)>& body) {
    PbWriter inner;
    body(inner);
    bytes(field, inner.out_);
  }
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

class PbReader {
 public:
  struct Field {
    int number = 0;
    int wireType = 0;
    uint64_t value = 0;
    std::string bytes;  // length-delimited payload, or the body of a group
  };
  explicit PbReader(std::string_view in) : in_(in) {}
  // Returns false only at the end of input; malformed input throws std::runtime_error. Fixed 64-
  // and 32-bit fields are skipped and come back with value 0.
  bool next(Field& field) {
    if (pos_ >= in_.size()) return false;
    const uint64_t key = varint();
    field = Field{static_cast<int>(key >> 3), static_cast<int>(key & 7), 0, {}};
    switch (field.wireType) {
      case 0: field.value = varint(); break;
      case 1: skip(8); break;
      case 5: skip(4); break;
      case 2: {
        const uint64_t n = varint();
        if (n > in_.size() - pos_) throw std::runtime_error("truncated field");
        field.bytes = std::string(in_.substr(pos_, n));
        pos_ += n;
        break;
      }
      // Reads the group's fields recursively, nested groups included, until the end-group tag with
      // the same number. end is taken before each read, so the body stops short of that tag.
      case 3: {
        const size_t start = pos_;
        Field inner;
        size_t end = pos_;
        for (;;) {
          end = pos_;
          if (!next(inner)) throw std::runtime_error("unterminated group");
          if (inner.wireType == 4 && inner.number == field.number) break;
        }
        field.bytes = std::string(in_.substr(start, end - start));
        break;
      }
      // A lone end-group tag is returned as a field, so the group case above can recognise it.
      case 4: break;
      default: throw std::runtime_error("bad wire type");
    }
    return true;
  }

 private:
  uint64_t varint() {
    uint64_t v = 0;
    // Ten 7-bit bytes cover 64 bits; an eleventh continuation byte throws.
    for (int shift = 0; shift < 64; shift += 7) {
      if (pos_ >= in_.size()) throw std::runtime_error("truncated varint");
      const uint8_t b = static_cast<uint8_t>(in_[pos_++]);
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    throw std::runtime_error("long varint");
  }
  void skip(size_t n) {
    if (n > in_.size() - pos_) throw std::runtime_error("truncated field");
    pos_ += n;
  }
  std::string_view in_;
  size_t pos_ = 0;
};

// Keeps the low 32 bits, so a sign-extended negative int32 comes back negative: 2^64 - 5 gives -5.
int32_t AsInt32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Metres between two points, on a sphere.
double DistanceMeters(int32_t lat1E6, int32_t lng1E6, int32_t lat2E6, int32_t lng2E6) {
  // E6 values are millionths of a degree. The haversine result is scaled by a 6371000-metre
  // radius.
  const double toRad = M_PI / 180.0 / 1e6;
  const double dLat = (lat2E6 - lat1E6) * toRad;
  const double dLng = (lng2E6 - lng1E6) * toRad;
  const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                   std::cos(lat1E6 * toRad) * std::cos(lat2E6 * toRad) * std::sin(dLng / 2) *
                       std::sin(dLng / 2);
  return 2 * 6371000.0 * std::asin(std::sqrt(a));
}

void WriteMetadata(PbWriter& w, const TestPanorama& p) {
  w.group(1, [&](PbWriter& d) {
    // The full image is 512 × 256 doubled per zoom level: a maxZoomLevel of 3 gives 4096 × 2048.
    d.int32(4, 512 << p.maxZoomLevel);
    d.int32(5, 256 << p.maxZoomLevel);
    d.bytes(8, p.id);
    d.message(10, [&](PbWriter& point) {
      point.int32(1, p.latitudeE6);
      point.int32(2, p.longitudeE6);
    });
    d.bytes(11, "(c) test");
    d.bytes(12, p.streetName);
    d.int32(14, p.maxZoomLevel);
    d.int32(15, 10);
  });
  w.group(33, [&](PbWriter& projection) { projection.int32(34, p.panoYawDegreeE6); });
  w.group(49, [&](PbWriter& annotation) {
    for (const auto& link : p.links) {
      annotation.group(52, [&](PbWriter& l) {
        l.int32(53, link.yawDegreeE6);
        l.bytes(54, link.panoramaID);
        l.bytes(56, link.text);
      });
    }
  });
  // The model group is left out entirely when both maps are empty, which answer arranges when
  // neither was asked for.
  if (!p.depthMap.empty() || !p.panoMap.empty()) {
    w.group(58, [&](PbWriter& model) {
      if (!p.depthMap.empty()) model.bytes(59, p.depthMap);
      if (!p.panoMap.empty()) model.bytes(60, p.panoMap);
    });
  }
}


}  // namespace

PanoramaRequestSeen ReadPanoramaRequest(const std::string& message) {
  PanoramaRequestSeen seen;
  PbReader reader(message);
  PbReader::Field f;
  // Unknown fields are ignored. A repeated scalar keeps its last value, while image formats and
  // tile indices accumulate.
  while (reader.next(f)) {
    switch (f.number) {
      case 1: seen.panoramaID = f.bytes; break;
      case 2: {
        PbReader point(f.bytes);
        PbReader::Field p;
        while (point.next(p)) {
          if (p.number == 1) seen.latitudeE6 = AsInt32(p.value);
          if (p.number == 2) seen.longitudeE6 = AsInt32(p.value);
        }
        break;
      }
      case 17: {
        seen.metadata = true;
        PbReader metadata(f.bytes);
        PbReader::Field m;
        while (metadata.next(m)) {
          if (m.number == 56) seen.fetchDepthMap = m.value != 0;
          if (m.number == 57) seen.fetchPanoMap = m.value != 0;
        }
        break;
      }
      case 33: {
        PbReader tiles(f.bytes);
        PbReader::Field t;
        while (tiles.next(t)) {
          if (t.number == 34) {
            PbReader capabilities(t.bytes);
            PbReader::Field c;
            while (capabilities.next(c)) {
              if (c.number == 16) seen.imageFormats.push_back(AsInt32(c.value));
            }
          }
          if (t.number == 35) seen.tileSize = AsInt32(t.value);
          if (t.number == 36) seen.zoom = AsInt32(t.value);
          if (t.number == 37) {
            PbReader index(t.bytes);
            PbReader::Field i;
            std::pair<int32_t, int32_t> xy{0, 0};
            while (index.next(i)) {
              if (i.number == 39) xy.first = AsInt32(i.value);
              if (i.number == 40) xy.second = AsInt32(i.value);
            }
            seen.tileIndices.push_back(xy);
          }
        }
        break;
      }
      case 51: seen.clientSideThrottling = f.value != 0; break;
      case 53: {
        PbReader thumbnail(f.bytes);
        PbReader::Field t;
        std::pair<int32_t, int32_t> size{0, 0};
        while (thumbnail.next(t)) {
          if (t.number == 54) size.first = AsInt32(t.value);
          if (t.number == 55) size.second = AsInt32(t.value);
        }
        seen.thumbnail = size;
        break;
      }
      case 63: seen.searchRadiusMeters = AsInt32(f.value); break;
      default: break;
    }
  }
  return seen;
}

void PanoramaServer::install(BraidTestServer& server) {
  // Captures this, so the PanoramaServer has to outlive the server's use of this handler.
  server.setMessageHandler(40, [this](const std::string& message) { return answer(message); });
}

void PanoramaServer::addPanorama(TestPanorama panorama) {
  std::lock_guard lock(mutex_);
  panoramas_.push_back(std::move(panorama));
}

void PanoramaServer::setReplyKind(PanoramaReplyKind kind) {
  std::lock_guard lock(mutex_);
  kind_ = kind;
}

void PanoramaServer::setNearbyMissHandler(NearbyMissHandler handler) {
  std::lock_guard lock(mutex_);
  nearbyMiss_ = std::move(handler);
}

void PanoramaServer::setTilePainter(TilePainter painter) {
  std::lock_guard lock(mutex_);
  tilePainter_ = std::move(painter);
}

std::vector<PanoramaRequestSeen> PanoramaServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t PanoramaServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

// Called with mutex_ held. A requested id decides on its own: an unknown id gives nullopt without
// falling back to a position search.
std::optional<TestPanorama> PanoramaServer::find(const PanoramaRequestSeen& request) const {
  if (request.panoramaID) {
    for (const auto& p : panoramas_) {
      if (p.id == *request.panoramaID) return p;
    }
    return std::nullopt;
  }
  if (!request.latitudeE6 || !request.longitudeE6) return std::nullopt;
  // Without a radius in the request, the search reaches 50 metres. Using <= lets a panorama
  // exactly at the radius match, and keeps the later of two equally near ones.
  const double radius = request.searchRadiusMeters.value_or(50);
  std::optional<TestPanorama> best;
  double bestDistance = radius;
  for (const auto& p : panoramas_) {
    const double d =
        DistanceMeters(*request.latitudeE6, *request.longitudeE6, p.latitudeE6, p.longitudeE6);
    if (d <= bestDistance) {
      bestDistance = d;
      best = p;
    }
  }
  return best;
}

std::string PanoramaServer::answer(const std::string& requestMessage) {
  const PanoramaRequestSeen request = ReadPanoramaRequest(requestMessage);
  std::optional<TestPanorama> panorama;
  PanoramaReplyKind kind;
  NearbyMissHandler nearbyMiss;
  TilePainter tilePainter;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    panorama = find(request);
    kind = kind_;
    nearbyMiss = nearbyMiss_;
    tilePainter = tilePainter_;
  }
  // Only a position lookup that missed calls nearbyMiss. The call is made outside the lock, so the
  // callback can add panoramas through addPanorama, and the lookup then runs again.
  if (!panorama && !request.panoramaID && request.latitudeE6 && request.longitudeE6 &&
      nearbyMiss) {
    nearbyMiss(*request.latitudeE6, *request.longitudeE6);
    std::lock_guard lock(mutex_);
    panorama = find(request);
  }
  PbWriter w;
  // Empty replies and a missing panorama both give an empty message; Throttled sends only field 34
  // with value 0.
  if (kind == PanoramaReplyKind::Empty || !panorama) return w.str();
  if (kind == PanoramaReplyKind::Throttled) {
    w.int32(34, 0);
    return w.str();
  }
  w.bytes(2, panorama->id);
  if (request.metadata) {
    w.message(3, [&](PbWriter& m) {
      // Works on a copy, so clearing the maps that were not asked for leaves the stored panorama
      // intact.
      TestPanorama sent = *panorama;
      if (!request.fetchDepthMap) sent.depthMap.clear();
      if (!request.fetchPanoMap) sent.panoMap.clear();
      WriteMetadata(m, sent);
    });
  }
  if (request.zoom) {
    const int32_t zoom = *request.zoom;
    w.group(17, [&](PbWriter& t) {
      t.int32(19, zoom);
      // The counts grow as 2^zoom and 2^(zoom-1), capped at 2^8: zoom 3 gives 8 and 4, and zoom 0
      // gives 1 and 1.
      t.int32(20, 1 << std::min(zoom, 8));
      t.int32(21, 1 << std::min(std::max(zoom - 1, 0), 8));
      // NoTile still sends the zoom and the counts, just without tiles.
      if (kind == PanoramaReplyKind::NoTile) return;
      for (const auto& [x, y] : request.tileIndices) {
        t.group(22, [&](PbWriter& tile) {
          tile.int32(23, x);
          tile.int32(24, y);
          const std::string label =
              panorama->id + ":" + std::to_string(zoom) + ":" + std::to_string(x) + ":" +
              std::to_string(y);
          // Without a painter, each tile is a 64 × 64 JPEG labelled id:zoom:x:y, whatever size was
          // asked. A painter gets the requested tile size, or 512 when none was given.
          tile.bytes(25, tilePainter
                             ? tilePainter(*panorama, zoom, x, y, request.tileSize.value_or(512))
                             : DrawJpegTile(label, 64, 64));
        });
      }
    });
  }
  if (request.thumbnail) {
    const auto [width, height] = *request.thumbnail;
    w.group(35, [&](PbWriter& t) {
      t.int32(36, width);
      t.int32(37, height);
      t.bytes(38, DrawJpegTile(panorama->id, width, height));
    });
  }
  return w.str();
}

std::string DrawJpegTile(const std::string& label, int width, int height) {
  // RGB24 keeps each pixel in a 32-bit word with the top byte unused, which EncodeJpeg unpacks.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  // A colour of the label's own, so that tiles differ.
  const size_t h = std::hash<std::string>()(label);
  cairo_set_source_rgb(cr, (h & 0xff) / 255.0, ((h >> 8) & 0xff) / 255.0, ((h >> 16) & 0xff) / 255.0);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 2, height / 2.0);
  cairo_show_text(cr, label.c_str());
  std::string jpeg = EncodeJpeg(surface);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return jpeg;
}

std::string EncodeJpeg(cairo_surface_t* surface) {
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer and sets size as it writes. The bytes are copied into the string and
  // the buffer is released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows start stride bytes apart, which can be more than width × 4.
    const auto* src = reinterpret_cast<const uint32_t*>(pixels + cinfo.next_scanline * stride);
    for (int x = 0; x < width; ++x) {
      // Red is bits 16–23 of the native-endian word, green bits 8–15 and blue bits 0–7, whatever
      // the byte order in memory.
      row[x * 3] = (src[x] >> 16) & 0xff;
      row[x * 3 + 1] = (src[x] >> 8) & 0xff;
      row[x * 3 + 2] = src[x] & 0xff;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  free(buffer);
  return jpeg;
}

}  // namespace braid_server
