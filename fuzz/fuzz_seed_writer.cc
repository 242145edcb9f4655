// Writes the valid seeds and the edge cases of every fuzz corpus: fuzz_seed_writer <corpus root>.
// Each input is made with the SDK's own writers (messages, records, deflate, JPEG, nine-patch
// chunks) so that the engine starts from what the parsers meet in the field. Run it again when
// an input format changes and check the files in; inputs the fuzzer found live beside them
// under other names and are left alone.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/image/compact_jpeg.h"
#include "base/nine_patch.h"
#include "fetcher/data_zlib_additions.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_codec.h"
#include "proto/messages/client_vector_label.pb.h"
#include "proto/messages/client_vector_style.pb.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "proto/messages/descriptor.pb.h"
#include "proto/messages/indoor.pb.h"
#include "proto/messages/objectivec_descriptor.pb.h"
#include "proto/messages/pertile.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "proto/messages/tile.pb.h"
#include "proto/messages/tile_coordinate.pb.h"
#include "proto/pb_mutable_array.h"
#include "tiles/image_tile.h"
#include "tiles/vector_tile_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Ext = KRVx_TVBCClientVectorTileExtensionsRoot;
using KRVx_util_graphics_ninepatch::NewNinepatchFromImage;
using namespace vector_tile_test;

// Corpus root from the command line; main sets it before any writer runs, and each target's files
// go in a folder of that name beneath it.
std::filesystem::path gRoot;

// Creates the target folder on demand and truncates any file of that name, so running again
// replaces seeds while other files in the folder stay.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path folder = gRoot / target;
  std::filesystem::create_directories(folder);
  std::ofstream file(folder / name, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Bytes of head followed by tail: the selector bytes the fuzz targets read first, then the
// payload.
Bytes Join(std::initializer_list<uint8_t> head, const platform::Data& tail) {
  Bytes bytes(head);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

Bytes Text(std::initializer_list<uint8_t> head, const char* text) {
  return Join(head, platform::Data::fromString(text));
}

// One style with id 101 and a single key zoom at zoom 10 with an area fill, referenced below by
// index 0.
std::shared_ptr<KRVx_TVBCMultiZoomStyle> Style() {
  auto style = KRVx_TVBCMultiZoomStyle::message();
  style->setId_p(101);
  auto keyZoom = KRVx_TVBCKeyZoom::message();
  keyZoom->setZoom(10);
  keyZoom->areaStyle()->setFillColorArgb(0xFF00FF00);
  style->keyZoomArray()->addObject(keyZoom);
  return style;
}

// A small tile with an op of each main kind, three of them carrying extensions.
std::shared_ptr<KRVx_TVBCClientVectorTile> Tile() {
  // Zoom 14 coordinates and options come first. Then one op goes into each of the area, line,
  // label and volume groups, each op given one extension.
  auto tile = KRVx_TVBCClientVectorTile::message();
  tile->coords()->setZoom(14);
  tile->coords()->setX(5461);
  tile->coords()->setY(5461);
  tile->setTileOptions(Options(1, 1));

  tile->multiZoomStyleTableArray()->addObject(Style());

  auto area = KRVx_TVBCAreaRenderOp::message();
  area->polygon()->setLoopData(VarIntPoints({{0, 0}, {100, 0}, {100, 100}, {0, 100}}));
  // The square's four corners as two triangles, 0-1-2 and 0-2-3.
  for (int32_t i : {0, 1, 2, 0, 2, 3}) area->polygon()->triangleIndexArray()->addInt32(i);
  area->setMultiZoomStyleIndex(0);
  auto building = KRVx_TVINDIndoorBuildingProto::message();
  building->setId_p("0x11:0x22");
  area->setExtension(Ext::indoorBuildingMetadata(), building);
  tile->areaGroup()->areaOpArray()->addObject(area);

  auto road = KRVx_TVBCLineRenderOp::message();
  road->setVertexData(VarIntPoints({{0, 0}, {50, 0}, {50, 50}}));
  road->vertexBreakArray()->addInt32(2);
  auto roadMetadata = KRVx_TVBCRoadwiseRoadMetadata::message();
  roadMetadata->setPriority(4);
  road->setExtension(Ext::roadMetadata(), roadMetadata);
  tile->lineGroup()->lineOpArray()->addObject(road);

  auto cafe = KRVx_TVBCLabelRenderOp::message();
  cafe->pointPosition()->position()->setPointData(VarIntPoints({{30, 40}}));
  auto element = KRVx_TVBCLabelElement::message();
  element->setText("Cafe");
  cafe->primary()->elementArray()->addObject(element);
  cafe->setRank(40000);
  auto interactivity = KRVx_TVBCInteractivityMetadata::message();
  interactivity->setCellId(0x11);
  cafe->setExtension(Ext::interactivityMetadataForLabel(), interactivity);
  tile->labelGroup()->labelOpArray()->addObject(cafe);

  auto volume = KRVx_TVBCVolumeRenderOp::message();
  auto tower = KRVx_TVBCExtrudedArea::message();
  tower->component()->setLoopData(VarIntPoints({{0, 0}, {8, 0}, {8, 8}}));
  tower->setMaxZ(40);
  volume->extrudedAreaArray()->addObject(tower);
  volume->setExtension(Ext::hasIndoorContent(), PBBoxedNumber::make(true));
  tile->volumeGroup()->volumeOpArray()->addObject(volume);
  return tile;
}

std::shared_ptr<KRVx_PXHMapTileInfoProto> TileInfo() {
  auto info = KRVx_PXHMapTileInfoProto::message();
  info->copyright()->mapDataCopyrightArray()->addObject(PBBoxedString::make("Map data A"));
  info->copyright()->imageryCopyrightArray()->addObject(PBBoxedString::make("Imagery B"));
  info->copyright()->setYear(2026);
  return info;
}

void CodedInputStream() {
  const std::string t = "coded_input_stream";
  Write(t, "valid-tile", Tile()->data().toVector());
  Write(t, "valid-tile-info", TileInfo()->data().toVector());
  // Every wire type, a group with fields inside, a nested message and packed varints.
  Write(t, "valid-wire-types",
        {0x08, 0x96, 0x01, 0x11, 1,    2,    3,    4,    5,    6,    7,   8, 0x1a,
         0x03, 'a',  'b',  'c',  0x23, 0x08, 0x01, 0x24, 0x2d, 1,    2,   3, 4,
         0x32, 0x04, 0x0a, 0x02, 0x08, 0x01, 0x3a, 0x03, 0x01, 0xff, 0x01});
  // Edge inputs stay a few bytes long, each aimed at the one failure path its name gives, so
  // mutations start right at that path.
  Write(t, "edge-empty", {});
  Write(t, "edge-truncated-varint", {0x08, 0xff, 0xff, 0xff});
  Write(t, "edge-ten-byte-varint",
        {0x08, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01});
  Write(t, "edge-end-group-mismatch", {0x0b, 0x08, 0x01, 0x14});
  Write(t, "edge-negative-length", {0x0a, 0xff, 0xff, 0xff, 0xff, 0x0f});
  Write(t, "edge-field-zero", {0x00, 0x01});
  // Past the runtime's recursion limit.
  Bytes deep;
  // Seventy passes each wrap everything so far after a 0x0a byte and the varint of its length. The
  // first gives 0x0a and a zero length, and the second wraps those 2 bytes. Seventy stays below
  // the fuzz walk's own limit of 80, so the walk descends through every level.
  for (int i = 0; i < 70; ++i) {
    Bytes outer = {0x0a};
    AppendVarint(deep.size(), &outer);
    outer.insert(outer.end(), deep.begin(), deep.end());
    deep = std::move(outer);
  }
  Write(t, "edge-deep-nesting", deep);
}

void MessageRoundTrip() {
  const std::string t = "message_round_trip";
  // Each message follows one leading byte that goes with its type: 0 tile, 1 style, 2 tile info, 4
  // descriptor set, 6 epoch list.
  Write(t, "valid-vector-tile", Join({0}, Tile()->data()));
  Write(t, "valid-style", Join({1}, Style()->data()));
  Write(t, "valid-tile-info", Join({2}, TileInfo()->data()));
  auto files = KRVx_PBFileDescriptorSet::message();
  auto file = KRVx_PBFileDescriptorProto::message();
  file->setName("map.proto");
  file->setPackage("krv");
  auto objc = KRVx_PBObjectiveCFileOptions::message();
  objc->setClassPrefix("KX");
  // Sets an extension on the file options, so this seed also carries an extension inside a nested
  // message.
  file->options()->setExtension(KRVx_PBObjectivecDescriptorRoot::objectivecFileOptions(), objc);
  files->fileArray()->addObject(file);
  Write(t, "valid-descriptor-set", Join({4}, files->data()));
  auto epochs = KRVx_TVBPerTileEpochList::message();
  auto epoch = KRVx_TVBPerTileEpoch::message();
  epoch->setLayer("m");
  epoch->tile()->setZoom(3);
  epoch->tile()->setX(2);
  epoch->tile()->setY(5);
  epoch->setEpoch(12);
  epochs->epochArray()->addObject(epoch);
  Write(t, "valid-epochs", Join({6}, epochs->data()));
  Write(t, "edge-empty-tile", {0});
  // Byte 0, then a tile body made of unknown fields and a group.
  Write(t, "edge-unknown-and-group", {0, 0xf8, 0x07, 0x05, 0xfb, 0x07, 0x08, 0x01, 0xfc, 0x07});
}

void VectorTileReader() {
  const std::string t = "vector_tile_reader";
  // Bits above bit 0 of the first byte give zoom 14; bit 0 picks the tile store form.
  Write(t, "valid-tile-store", Join({29}, Tile()->data()));
  Write(t, "valid-record", Join({28}, Record(*Tile())));
  // After the selector come nine header bytes and nothing else; the next seed appends an image
  // tile record after the same header.
  Write(t, "edge-header-only", {28, 0, 0, 0, 7, 0xff, 0xff, 0xff, 0xff});
  Write(t, "edge-image-tile-magic",
        Join({28, 0, 0, 0, 7, 0xff, 0xff, 0xff, 0xff},
             KRVImageTile::dataForDataVersion(1, 256, platform::Data::fromString("x"))));
}

void ImageTileRecord() {
  const std::string t = "image_tile_record";
  const platform::Data image = platform::Data::fromString("image bytes");
  Write(t, "valid-plain", KRVImageTile::dataForDataVersion(7, 256, image).toVector());
  for (bool deflated : {false, true}) {
    const platform::Data message = TileInfo()->data();
    const platform::Data block = deflated ? *KRVx_qxb_dataByDeflatingData(message) : message;
    // The length is negated for the deflated block, so 30 bytes go out as -30. Its two's
    // complement follows "LTIP\n" big-endian, then the block, then the image bytes.
    const auto length = static_cast<int32_t>(block.size()) * (deflated ? -1 : 1);
    const auto l = static_cast<uint32_t>(length);
    Bytes bytes = {'L',
                   'T',
                   'I',
                   'P',
                   '\n',
                   static_cast<uint8_t>(l >> 24),
                   static_cast<uint8_t>(l >> 16),
                   static_cast<uint8_t>(l >> 8),
                   static_cast<uint8_t>(l)};
    bytes.insert(bytes.end(), block.begin(), block.end());
    bytes.insert(bytes.end(), image.begin(), image.end());
    Write(t, deflated ? "valid-deflated-info" : "valid-info",
          KRVImageTile::dataForDataVersion(1, 256, platform::Data(std::move(bytes))).toVector());
  }
  Write(t, "edge-empty-image", KRVImageTile::dataForDataVersion(1, 256, {}).toVector());
  // A complete record minus its last byte, so it ends one byte before what was written for it.
  Bytes shortRecord = KRVImageTile::dataForDataVersion(1, 256, image).toVector();
  shortRecord.pop_back();
  Write(t, "edge-image-past-end", shortRecord);
}

void CompactJpeg() {
  const std::string t = "compact_jpeg";
  constexpr int kSide = 16;
  std::vector<uint8_t> pixels(kSide * kSide * 4);
  for (int i = 0; i < kSide * kSide; ++i) {
    // Opaque pixels with varied colour: i = 17 gives 0xFF771000, since 17 * 7 = 0x77 and 17 & 0xF0
    // = 0x10.
    const uint32_t word = 0xFF000000u | uint32_t((i * 7) & 0xFF) << 16 | uint32_t(i & 0xF0) << 8;
    std::memcpy(&pixels[static_cast<size_t>(i) * 4], &word, 4);
  }
  auto image = platform::Image::withPixels(kSide, kSide, platform::PixelFormat::ARGB32Premultiplied,
                                           std::move(pixels), 1.0, true);
  for (int quality : {75, 40}) {
    const platform::Data jpeg = *platform::EncodeJPEG(*image, quality);
    // The compact form keeps what follows the standard scan header.
    const platform::Data scan = jpeg.slice(krvcore::image::kJpegStandardHeaderLength);
    // Worked: for a 16 x 16 picture, bytes 5-6 hold 0, 16 and bytes 7-8 hold 0, 16, the height and
    // width the fuzz target reads back big-endian. Byte 9 carries the encoder quality.
    Write(
        t, "valid-quality-" + std::to_string(quality),
        Join({'C', 'J', 'P', 'G', 0, 0, kSide, 0, kSide, static_cast<uint8_t>(quality), 1}, scan));
  }
  // Header-only and short seeds leave the stream empty or cut it off inside the header, and 23 is
  // a quality no seed encodes with.
  Write(t, "edge-header-only", {'C', 'J', 'P', 'G', 0, 0, 1, 0, 1, 75, 0});
  Write(t, "edge-bad-quality", {'C', 'J', 'P', 'G', 0, 0, 1, 0, 1, 23, 0, 0xff, 0xd9});
  Write(t, "edge-short", {'C', 'J', 'P', 'G', 0});
}

void NinePatch() {
  const std::string t = "nine_patch";
  // A 5 x 5 bordered image with the middle row and column stretchable (0 is the marker).
  const Bytes bordered = {1, 1, 0, 1,  1,  //
                          1, 2, 3, 4,  1,  //
                          0, 5, 6, 7,  1,  //
                          1, 8, 9, 10, 1,  //
                          1, 1, 1, 1,  1};
  Write(t, "valid-bordered", Join({0, 4, 4, 0, 4, 3}, platform::Data(bordered)));
  // The same with padding marks on the right and bottom edges.
  Bytes padded = bordered;
  // Row 2, column 4 (2 * 5 + 4) is the middle of the right edge, and row 4, column 2 the middle of
  // the bottom; both become markers.
  padded[2 * 5 + 4] = 0;
  padded[4 * 5 + 2] = 0;
  Write(t, "valid-padded", Join({0, 4, 4, 2, 10, 10}, platform::Data(padded)));
  std::vector<uint32_t> pixels;
  // The same grid as 32-bit pixels: markers become 0xFF000000 and border 1 becomes 0. Each
  // interior value b becomes 0xFF000100 plus b, so all of them differ.
  for (uint8_t b : bordered) pixels.push_back(b == 0 ? 0xFF000000u : b == 1 ? 0 : 0xFF000100u + b);
  Bytes chunk;
  // The chunk comes from the library's own builder, so the seed holds its real encoding.
  NewNinepatchFromImage(pixels, 5, 5, 0)->GetNinepatchChunk(&chunk);
  Write(t, "valid-chunk", Join({1, 2, 2, 0, 8, 8}, platform::Data(chunk)));
  Write(t, "edge-short-chunk", {1, 2, 2, 0, 8, 8, 0, 2, 2, 9});
  Write(t, "edge-no-marks", {0, 2, 2, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
}

void StringEncoding() {
  const std::string t = "string_encoding";
  // First byte: codec 0-7, plus 16 to flip its padding.
  Write(t, "valid-binary", Text({0}, "0100100001101001"));
  Write(t, "valid-hex", Text({1}, "48656c6C6f"));
  Write(t, "valid-base32", Text({2}, "JBSWY3DP"));
  Write(t, "valid-base32-padded", Text({2}, "JBSWY3DPEE======"));
  Write(t, "valid-base32hex", Text({3}, "91IMOR3F"));
  Write(t, "valid-crockford", Text({4}, "91jprv3f"));
  Write(t, "valid-base64", Text({5}, "SGVsbG8sIHdvcmxk"));
  Write(t, "valid-base64-padded", Text({5}, "SGk="));
  Write(t, "valid-websafe", Text({6}, "CI-_AQ"));
  Write(t, "valid-octal-spaced", Text({7}, "110 151\n"));
  // 5 | 16 is base64 with its padding setting flipped, fed text that lacks the closing "=".
  Write(t, "edge-unpadded-with-padding-off", Text({5 | 16}, "SGk"));
  Write(t, "edge-bad-character", Text({5}, "SG*k"));
  Write(t, "edge-lone-padding", Text({2}, "========"));
  Write(t, "edge-non-ascii", {6, 0xc3, 0xa9, 'A'});
}

void CappedInflate() {
  const std::string t = "capped_inflate";
  const platform::Data text =
      platform::Data::fromString("the quick brown fox, the quick brown fox");
  // First byte: bit 0 raw deflate, bits 1-4 the cap as a power of two (here 2^10).
  Write(t, "valid-zlib", Join({20}, *KRVx_qxb_dataByDeflatingData(text)));
  Write(t, "valid-gzip", Join({20}, *KRVx_qxb_dataByGzippingData(text)));
  Write(t, "valid-raw", Join({21}, *KRVx_qxb_dataByRawDeflatingData(text)));
  const platform::Data zeros(Bytes(4096, 0));
  // 4096 zero bytes compress small but inflate to four times the 1024-byte cap.
  Write(t, "edge-over-cap", Join({20}, *KRVx_qxb_dataByDeflatingData(zeros)));
  const platform::Data deflated = *KRVx_qxb_dataByDeflatingData(text);
  // Only the first half of the stream, cut at size / 2 rounded down.
  Write(t, "edge-truncated", Join({20}, deflated.slice(0, deflated.size() / 2)));
  Bytes trailing = Join({20}, deflated);
  // A complete stream followed by two bytes that belong to no stream.
  trailing.insert(trailing.end(), {'x', 'y'});
  Write(t, "edge-trailing-bytes", trailing);
}

}  // namespace

// Exits with 2 and the usage line unless exactly one argument, the corpus root, is given.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
    return 2;
  }
  // Must come before the writers, which all build their paths on it.
  gRoot = argv[1];
  CodedInputStream();
  MessageRoundTrip();
  VectorTileReader();
  ImageTileRecord();
  CompactJpeg();
  NinePatch();
  StringEncoding();
  CappedInflate();
  return 0;
}
