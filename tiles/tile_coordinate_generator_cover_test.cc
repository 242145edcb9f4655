// The generator's cover against its definition: the footprint's bounding-box cover, keeping in
// order the tiles whose bounds meet the footprint, for footprints of every kind (tilted, flat,
// on tile boundaries, across the antimeridian, beyond the poles); and the tile maker the cover
// makes its tiles with.

#include <doctest/doctest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cmath>
#include <future>
#include <numbers>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "model/wrapped_frustum_2d.h"
#include "platform/foundation/exception.h"
#include "tiles/tile_coordinate_generator.h"
#include "tiles/tile_coordinate_generator_camera.h"
#include "tiles/tile_coords.h"

using krvcore::model::Point2D;
using krvcore::model::Rectangle2D;
using krvcore::model::WrappedFrustum2D;

namespace {

constexpr double kHalf = 1 << 29;

class FootprintCamera : public KRVTileCoordsGeneratorCamera {
 public:
  FootprintCamera(float zoom, const WrappedFrustum2D& footprint)
      : zoom_(zoom), footprint_(footprint) {}
  int64_t TileCoordsCameraStateToken() const override { return ++token_; }
  Point2D TileCoordsCameraTarget() const override { return {0, 0}; }
  float TileCoordsCameraZoom() const override { return zoom_; }
  WrappedFrustum2D GetFrustumProjection() const override { return footprint_; }
  WrappedFrustum2D GetLabelingFrustumProjection() const override { return footprint_; }
  float ComputeRect2DScreenProjectedArea(const Rectangle2D&) const override { return 0; }

 private:
  float zoom_;
  WrappedFrustum2D footprint_;
  static inline int64_t token_ = 0;
};

using Key = std::tuple<int32_t, int32_t, int32_t>;

std::vector<Key> KeysOf(const KRVTileCoords::Array& tiles) {
  std::vector<Key> keys;
  for (const auto& t : tiles) keys.emplace_back(t->zoom(), t->x(), t->y());
  return keys;
}

// The footprint's bounding-box cover at `zoom` with the generator's parameters, keeping in order
// the tiles whose bounds meet the footprint.
KRVTileCoords::Array DefinedCover(const KRVGLTileCoordsGenerator& generator,
                                  const WrappedFrustum2D& footprint, int32_t zoom) {
  KRVTileCoords::Array kept;
  const auto box = KRVTileCoords::coordsOverlappingWrappedRectangle2D(footprint.BoundingBox(), zoom,
                                                                      generator.requestParams());
  if (!box) return kept;
  for (const auto& t : *box) {
    if (footprint.IntersectsRegion2D(t->bound2D())) kept.push_back(t);
  }
  return kept;
}

}  // namespace

TEST_CASE("the generator keeps the box cover's tiles that meet the footprint, in order") {
  std::mt19937 random(4703);
  std::uniform_real_distribution<double> unit(0, 1);
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  const auto params = std::make_shared<const platform::Value::Dictionary>(
      platform::Value::Dictionary{{"level", platform::Value(std::string("2"))}});
  int split = 0, scanned = 0;
  for (int k = 0; k < 500; ++k) {
    // A trapezoid as a tilted camera sees the ground, turned by a heading; now and then a plain
    // rectangle, a flat sliver, corners on tile boundaries, across the antimeridian or reaching
    // beyond a pole.
    const int32_t zoom = 1 + static_cast<int32_t>(unit(random) * 20);
    const double tile = std::ldexp(1.0, 30 - zoom);
    const double near = tile * (0.3 + 5 * unit(random));
    const double far = near * (k % 7 == 0 ? 1 : 1 + 3 * unit(random));
    const double depth = tile * (0.01 + 7 * unit(random)) * (k % 11 == 0 ? 0.001 : 1);
    const double heading = k % 5 == 0 ? 0 : 2 * std::numbers::pi * unit(random);
    const double cx = k % 9 == 0 ? kHalf - tile * unit(random) : (unit(random) - 0.5) * 2 * kHalf;
    const double cy = k % 17 == 0 ? -kHalf : (unit(random) - 0.5) * 2 * kHalf * 0.98;
    auto corner = [&](double x, double y) {
      double px = cx + x * std::cos(heading) - y * std::sin(heading);
      double py = cy + x * std::sin(heading) + y * std::cos(heading);
      if (k % 3 == 0) {
        px = std::round(px / tile) * tile;
        py = std::round(py / tile) * tile;
      }
      return Point2D{static_cast<int32_t>(std::clamp(px, -4 * kHalf, 4 * kHalf - 1)),
                     static_cast<int32_t>(std::clamp(py, -4 * kHalf + 1, 4 * kHalf - 1))};
    };
    const WrappedFrustum2D footprint(corner(-near / 2, 0), corner(near / 2, 0),
                                     corner(-far / 2, depth), corner(far / 2, depth));
    split += footprint.isSplit() ? 1 : 0;
    const bool withParams = k % 4 == 0;
    generator->setRequestParams(withParams ? params : nullptr);
    const FootprintCamera camera(static_cast<float>(zoom) + 0.5f, footprint);
    CAPTURE(k);
    CAPTURE(footprint.StringValue());
    const auto cover = generator->tileCoordsArrayForCamera(camera, false);
    REQUIRE(cover);
    const KRVTileCoords::Array expected = DefinedCover(*generator, footprint, zoom);
    scanned += expected.empty() ? 0 : 1;
    REQUIRE(KeysOf(*cover) == KeysOf(expected));
    for (size_t i = 0; i < cover->size(); ++i) {
      // The same tile in every respect that its callers see: parameters, hash, equality.
      CHECK((*cover)[i]->isEqual(expected[i].get()));
      CHECK((*cover)[i]->hash() == expected[i]->hash());
      CHECK(static_cast<bool>((*cover)[i]->requestParams()) == withParams);
    }
  }
  CHECK(split > 10);
  CHECK(scanned > 400);
}

TEST_CASE("covers of huge footprints are kept whole or refused as the box cover is") {
  auto generator = KRVGLTileCoordsGenerator::generatorForOneToOneZoomLevels();
  const int32_t h = 1 << 29;
  // About 300 x 300 tiles of zoom 16 under a turned square: reported as more than 10000, kept.
  const WrappedFrustum2D turned({0, -2500000}, {2500000, 0}, {-2500000, 0}, {0, 2500000});
  const auto wide = generator->tileCoordsArrayForCamera(FootprintCamera(16.5f, turned), false);
  REQUIRE(wide);
  CHECK(wide->size() > 10000);
  CHECK(KeysOf(*wide) == KeysOf(DefinedCover(*generator, turned, 16)));
  // The whole world at zoom 12 is more than the box cover builds: no tiles, but an answer.
  const WrappedFrustum2D world({-h, -h + 1}, {h - 1, -h + 1}, {-h, h}, {h - 1, h});
  const auto refused = generator->tileCoordsArrayForCamera(FootprintCamera(12.5f, world), false);
  REQUIRE(refused);
  CHECK(refused->empty());
  CHECK(DefinedCover(*generator, world, 12).empty());
}

TEST_CASE("tiles from a maker") {
  const auto params = std::make_shared<platform::Value::Dictionary>(
      platform::Value::Dictionary{{"style", platform::Value(std::string("night"))}});

  SUBCASE("are the tiles the constructor makes") {
    for (const auto& p : {KRVTileCoords::RequestParams(), KRVTileCoords::RequestParams(params)}) {
      const KRVTileCoordsMaker maker(13, p);
      for (const auto& [x, y] : {std::pair{0, 0}, {8191, 8191}, {-3, 9000}, {4100, 17}}) {
        const auto made = maker.make(x, y);
        const KRVTileCoords plain(13, x, y, p);
        CHECK(made->isEqual(&plain));
        CHECK(made->hash() == plain.hash());
        CHECK(made->southwestCorner() == plain.southwestCorner());
        CHECK(made->scaleShift() == plain.scaleShift());
        CHECK(made->stringValue() == plain.stringValue());
        // Shared like any other: a parent at its own zoom is the tile itself.
        CHECK(made->coordsForParentZoom(13).get() == made.get());
      }
    }
  }

  SUBCASE("keep the parameters they were made with") {
    const KRVTileCoordsMaker maker(5, params);
    const auto before = maker.make(1, 2);
    (*params)["style"] = platform::Value(std::string("day"));
    const auto after = maker.make(1, 2);
    CHECK(before->requestParams()->at("style").stringValue() == "night");
    CHECK(after->isEqual(before.get()));
  }

  SUBCASE("refuse the zooms the constructor refuses") {
    CHECK_THROWS_AS(KRVTileCoordsMaker(31, nullptr), platform::Exception);
    CHECK_THROWS_AS(KRVTileCoordsMaker(-1, nullptr), platform::Exception);
  }

  SUBCASE("outlive the others and cross threads") {
    // One tile of a frame escapes into a cache while the rest are dropped, and tiles made on
    // one thread are released on another; each stays whole until its own last owner lets go.
    KRVTileCoords::Array kept;
    for (int frame = 0; frame < 4; ++frame) {
      const KRVTileCoordsMaker maker(16, params);
      KRVTileCoords::Array cover;
      for (int i = 0; i < 700; ++i) cover.push_back(maker.make(frame, i));
      kept.push_back(cover[frame * 100]);
    }
    for (int frame = 0; frame < 4; ++frame) {
      const KRVTileCoords plain(16, frame, frame * 100, params);
      CHECK(kept[frame]->isEqual(&plain));
    }
    KRVTileCoords::Array madeThere;
    std::thread worker([&] {
      const KRVTileCoordsMaker maker(16, nullptr);
      for (int i = 0; i < 700; ++i) madeThere.push_back(maker.make(i, 1));
      kept.clear();
    });
    worker.join();
    CHECK(kept.empty());
    REQUIRE(madeThere.size() == 700);
    CHECK(madeThere[699]->x() == 699);
    CHECK(madeThere[699]->southwestY() == KRVTileCoords(16, 699, 1).southwestY());
    madeThere.clear();
    const KRVTileCoordsMaker maker(16, nullptr);
    const KRVTileCoords plain(16, 3, 4);
    CHECK(maker.make(3, 4)->isEqual(&plain));
  }

#if defined(__SANITIZE_ADDRESS__)
  SUBCASE("stay visible to the leak checker while a running thread keeps them") {
    // Freed blocks wait in the store of the thread that let them go; a thread still running at
    // exit keeps them there, chained from its store, and the leak checker must see the chain.
    std::promise<void> stored, done;
    std::thread keeper([&] {
      {
        const KRVTileCoordsMaker maker(9, params);
        KRVTileCoords::Array tiles;
        for (int i = 0; i < 5; ++i) tiles.push_back(maker.make(i, i));
      }
      stored.set_value();
      done.get_future().wait();
    });
    stored.get_future().wait();
    CHECK(__lsan_do_recoverable_leak_check() == 0);
    done.set_value();
    keeper.join();
  }
#endif
}
