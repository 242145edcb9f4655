/*
 * Builds a fixed, seeded world around the zoom-9 tile at column 265, row 180, and returns that
 * tile's bytes as the project's VectorTileMaker writes them. SeededWorld draws every coordinate
 * from one Mersenne Twister with a constant seed, so each call gives the same 520 closed land
 * rings, 700 border polylines and 360 cities, with a bounding box stored beside each ring and
 * line. SeededTileBytes passes that geodata to the maker and asks for this one tile. TileLng and
 * TileLat turn tile edges into degrees, and the world covers those edges plus a margin, so some
 * shapes cross the tile border.
 */
#pragma once

// The client vector tile the message benchmarks work on: made by the project's tile writer from a
// seeded world (islands, settlements, borders and cities) over one zoom-9 tile and a margin.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "tools/tile_maker/vector_tile_maker.h"

namespace krvbench {

constexpr int kZoom = 9;
constexpr int kX = 265;
constexpr int kY = 180;

// West edge of tile column x in degrees: x over the 2^9 columns, times 360, less 180. For x = 265
// that is 265 / 512 * 360 - 180 ≈ 6.33.
inline double TileLng(int x) { return x / std::exp2(kZoom) * 360 - 180; }
// North edge of tile row y, from the inverse Mercator formula. Rows count southward, so row y + 1
// gives the south edge. For y = 180: 1 - 360/512 = 0.296875, times pi ≈ 0.933, sinh ≈ 1.074, atan
// ≈ 47.0 degrees.
inline double TileLat(int y) {
  return std::atan(std::sinh(std::numbers::pi * (1 - 2 * y / std::exp2(kZoom)))) * 180 /
         std::numbers::pi;
}

// A seeded world over the tile and a margin around it.
inline tile_maker::Geodata SeededWorld() {
  // A constant seed, so every run works on identical bytes.
  std::mt19937 random(47);
  std::uniform_real_distribution<double> unit(0, 1);
  const double west = TileLng(kX), east = TileLng(kX + 1);
  const double north = TileLat(kY), south = TileLat(kY + 1);
  const double w = east - west, h = north - south;
  tile_maker::Geodata world;
  for (int i = 0; i < 520; ++i) {
    // Centres fall between -5 % and 105 % of the tile's width and height, so some islands sit in
    // the margin or straddle the edge.
    const double cx = west + w * (unit(random) * 1.1 - 0.05);
    const double cy = south + h * (unit(random) * 1.1 - 0.05);
    // Radius is 0.4 % to 2.4 % of the tile's width, and a ring has 16 to 75 vertices.
    const double r = w * (0.004 + 0.02 * unit(random));
    const int n = 16 + static_cast<int>(unit(random) * 60);
    tile_maker::Ring ring;
    tile_maker::Box box;
    for (int k = 0; k < n; ++k) {
      const double a = 2 * std::numbers::pi * k / n;
      // Each vertex's radius is jittered to 80-100 % of r, which gives an uneven coast.
      const double rr = r * (0.8 + 0.2 * unit(random));
      ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
      box.Add(ring.back());
    }
    // Repeating the first vertex closes the ring, so it holds n + 1 points. The box already has
    // that point.
    ring.push_back(ring.front());
    world.land.push_back({ring});
    world.land_boxes.push_back(box);
  }
  for (int i = 0; i < 700; ++i) {
    std::vector<tile_maker::LngLat> line;
    tile_maker::Box box;
    // Borders start inside the tile, with no margin. Each of their 8 to 47 steps moves at most
    // half a percent of the tile's size on each axis.
    double x = west + w * unit(random), y = south + h * unit(random);
    const int n = 8 + static_cast<int>(unit(random) * 40);
    for (int k = 0; k < n; ++k) {
      x += w * 0.01 * (unit(random) - 0.5);
      y += h * 0.01 * (unit(random) - 0.5);
      line.push_back({x, y});
      box.Add(line.back());
    }
    world.borders.push_back(line);
    world.border_boxes.push_back(box);
  }
  // Populations run from the maker's zoom-9 minimum up to minimum + 40 * (minimum + 1000), so none
  // falls below that minimum.
  const int64_t minimum = tile_maker::VectorTileMaker::MinimumPopulation(kZoom);
  for (int i = 0; i < 360; ++i) {
    tile_maker::City city;
    city.id = i + 1;
    city.name = "Town " + std::to_string(i);
    city.country = "XX";
    city.population = minimum + static_cast<int64_t>(unit(random) * 40 * (minimum + 1000));
    city.lng = west + w * unit(random);
    city.lat = south + h * unit(random);
    world.cities.push_back(city);
  }
  // The cities are listed largest first.
  std::sort(world.cities.begin(), world.cities.end(),
            [](const tile_maker::City& a, const tile_maker::City& b) {
              return a.population > b.population;
            });
  return world;
}

// The tile's message bytes.
inline platform::Data SeededTileBytes() {
  const tile_maker::VectorTileMaker maker(
      std::make_shared<const tile_maker::Geodata>(SeededWorld()));
  // Builds a fresh world and maker on every call.
  return maker.MakeBytes(kZoom, kX, kY);
}

}  // namespace krvbench
