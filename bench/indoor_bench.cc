// The indoor tile observer's work for one base tile with 50 building footprints (the buildings
// read from the metadata, their footprints, the indoor state's additions) against reading that
// tile alone (parsing and decoding its message), both timed in the same run.

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "indoor/indoor_state.h"
#include "indoor/indoor_tile_observer.h"
#include "proto/messages/client_vector_tile.pb.h"
#include "proto/messages/client_vector_tile_extensions.pb.h"
#include "tiles/tile_type.h"
#include "tiles/vector_tile.h"
#include "tools/tile_maker/geodata.h"
#include "tools/tile_maker/indoor_buildings.h"
#include "tools/tile_maker/tile_geometry.h"
#include "tools/tile_maker/vector_tile_maker.h"

namespace {

// Halls, MakeBytes and Read's coordinates all use these three values, so they must stay in step.
constexpr int kZoom = 16;
constexpr int kX = 58210;
constexpr int kY = 25806;
// main returns 1 unless the observer finds exactly this many buildings.
constexpr int kBuildings = 50;
constexpr int kRuns = 201;

// Fifty halls of four levels in a grid inside the tile.
std::vector<tile_maker::IndoorBuilding> Halls() {
  double west, south, east, north;
  tile_maker::TileFrame{kZoom, kX, kY}.Bounds(0, &west, &south, &east, &north);
  std::vector<tile_maker::IndoorBuilding> halls;
  for (int i = 0; i < kBuildings; ++i) {
    tile_maker::IndoorBuilding hall;
    // Building i gets 1000 + 10i, so i = 3 gives "0x77:0x1030". Its levels take 1031 to 1034, and
    // the step of 10 keeps them apart from the next building's 1040.
    const std::string id = "0x77:0x" + std::to_string(1000 + i * 10);
    hall.id = id;
    // The tile is split into 10 columns by 5 rows. Building i sits in column i % 10 and row i /
    // 10, inset by 10 % of a cell on each side. For example, i = 23 lands in column 3, row 2.
    const double w = (east - west) / 10, h = (north - south) / 5;
    hall.west = west + w * (i % 10) + w * 0.1;
    hall.east = hall.west + w * 0.8;
    hall.south = south + h * (i / 10) + h * 0.1;
    hall.north = hall.south + h * 0.8;
    for (int level = 0; level < 4; ++level) {
      hall.levels.push_back({"0x77:0x" + std::to_string(1000 + i * 10 + level + 1),
                             "Level " + std::to_string(level), std::to_string(level),
                             (level - 1) * 1000, 0xFFC0C0C0});
    }
    // Index 1 is the level whose fourth value is 0.
    hall.defaultLevelIndex = 1;
    halls.push_back(std::move(hall));
  }
  return halls;
}

// Returns null when the bytes do not parse. Otherwise the tile is unpacked as a base tile at the
// benchmark's coordinates.
std::shared_ptr<KRVVectorTile> Read(const platform::Data& bytes) {
  auto parsed = KRVx_TVBCClientVectorTile::parseFromData(
      bytes, KRVx_TVBCClientVectorTileExtensionsRoot::extensionRegistry(), nullptr);
  if (!parsed) return nullptr;
  return KRVVectorTile::unpackedWithTileCoords(std::make_shared<const KRVTileCoords>(kZoom, kX, kY),
                                               *parsed, nullptr, 0, -1, KRVTileTypeBase(), 0);
}

}  // namespace

int main() {
  auto geodata = std::make_shared<tile_maker::Geodata>();
  geodata->indoor_buildings = Halls();
  const platform::Data bytes = tile_maker::VectorTileMaker(geodata).MakeBytes(kZoom, kX, kY);
  auto tile = Read(bytes);
  if (!tile) {
    std::fprintf(stderr, "the benchmark tile does not read\n");
    return 1;
  }

  std::shared_ptr<KRVVectorTile> kept;
  // No setup is needed; every run parses the same bytes.
  const double readMs = bench::MedianMilliseconds(kRuns, [] {}, [&] { kept = Read(bytes); });

  std::shared_ptr<KRVIndoorState> state;
  std::shared_ptr<KRVIndoorTileObserver> observer;
  size_t buildings = 0;
  const double observeMs = bench::MedianMilliseconds(
      kRuns,
      [&] {
        // A fresh observer and state each run: every building is new to both.
        state = KRVIndoorState::create();
        observer = KRVIndoorTileObserver::create(
            state, [](const std::shared_ptr<KRVTileType>&) { return nullptr; },
            KRVTileRequestCoordinator::create(16), nullptr);
      },
      [&] {
        // Every run observes the same tile, read once before timing.
        auto found = observer->buildingsFromTile(tile);
        state->addBuildings(*found);
        buildings = found->size();
      });

  std::printf("indoor_bench: base tile %d/%d/%d, %zu bytes, %zu features, %zu buildings\n", kZoom,
              kX, kY, bytes.size(), tile->features().size(), buildings);
  std::printf("  read the tile (baseline)      median %8.3f ms\n", readMs);
  std::printf("  observer work (buildings,     median %8.3f ms  %.0f buildings/s\n", observeMs,
              buildings / (observeMs / 1000));
  std::printf("    footprints, state)\n");
  std::printf("  ratio observer / read         %.2fx (target <= 2x)\n", observeMs / readMs);
  // The exit status reports whether all 50 buildings were found, separately from the timings.
  return buildings == kBuildings ? 0 : 1;
}
