#include "mapview/coordinate_bounds.h"

#include <doctest/doctest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/model_constants.h"
#include "model/point_2d.h"
#include "model/test_printers.h"

namespace {

using Coordinate = KRVCoordinateBounds::Coordinate;
using krvcore::model::Point2D;
using platform::kLocationCoordinate2DInvalid;

constexpr double kWholeEast = 180 - kKRVCoordinateBoundsEpsilon;
constexpr int32_t kWorldWidth = KRVx_kModel_WorldWidth;

// A plain list of vertices seen through the geometry model's path interface.
class VertexList : public KRVGeometryPath {
 public:
  explicit VertexList(std::vector<KRVCoordinate> coords) : coords_(std::move(coords)) {}
  const std::vector<KRVCoordinate>& coords() const override { return coords_; }
  double lengthOfKind(unsigned) const override { return 0; }
  double segmentsForLength(double, unsigned) const override { return 0; }

 private:
  std::vector<KRVCoordinate> coords_;
};

std::shared_ptr<KRVCoordinateBounds> Box(double south, double west, double north, double east) {
  return std::make_shared<KRVCoordinateBounds>(Coordinate{south, west}, Coordinate{north, east});
}

std::string Describe(const KRVCoordinateBounds& b) {
  return "(" + std::to_string(b.southWest().latitude) + ", " +
         std::to_string(b.southWest().longitude) + ")-(" + std::to_string(b.northEast().latitude) +
         ", " + std::to_string(b.northEast().longitude) + ")";
}

void CheckBox(const KRVCoordinateBounds& b, double south, double west, double north, double east) {
  INFO(Describe(b));
  CHECK(b.southWest().latitude == south);
  CHECK(b.southWest().longitude == west);
  CHECK(b.northEast().latitude == north);
  CHECK(b.northEast().longitude == east);
}

// Longitude degrees covered going east from the west edge to the east edge.
double EastwardSpan(const KRVCoordinateBounds& b) {
  const double span = b.northEast().longitude - b.southWest().longitude;
  return span < 0 ? span + 360 : span;
}

Coordinate CoordinateOf(Point2D p) {
  const KRVCoordinate c = p.coordinate();
  return {c.latitude, c.longitude};
}

}  // namespace

TEST_CASE("bounds of two coordinates take the short way round") {
  struct Case {
    Coordinate a, b;
    double south, west, north, east;
  };
  const Case cases[] = {
      {{10, 170}, {20, -170}, 10, 170, 20, -170},  // across the antimeridian
      {{0, -170}, {0, 170}, 0, 170, 0, -170},      // the same box, either order
      {{0, -10}, {0, 10}, 0, -10, 0, 10},
      {{0, -90}, {0, 90}, 0, -90, 0, 90},  // exactly half the globe stays unsplit
      {{-5, 3}, {-5, 3}, -5, 3, -5, 3},    // a single point
  };
  for (const Case& c : cases) {
    CheckBox(*KRVCoordinateBounds::initWithCoordinate(c.a, c.b), c.south, c.west, c.north, c.east);
  }

  const Coordinate outOfRange[] = {kLocationCoordinate2DInvalid, {91, 0}, {0, 180.5}, {NAN, 0}};
  for (const Coordinate& bad : outOfRange) {
    auto b = KRVCoordinateBounds::initWithCoordinate({0, 0}, bad);
    CHECK_FALSE(b->isValid());
    CHECK(b->southWest() == kLocationCoordinate2DInvalid);
    CHECK(b->northEast() == kLocationCoordinate2DInvalid);
  }
}

TEST_CASE("a box across the antimeridian") {
  auto b = KRVCoordinateBounds::initWithCoordinate({10, 170}, {20, -170});
  const Coordinate inside[] = {{15, 180}, {15, -180}, {15, -175}, {10, 170}, {20, -170}};
  for (const Coordinate& c : inside) CHECK(b->containsCoordinate(c));
  const Coordinate outside[] = {{15, 0}, {9.9, 175}, {20.1, 175}, {15, 169.9}, {15, -169.9}};
  for (const Coordinate& c : outside) CHECK_FALSE(b->containsCoordinate(c));

  // (170 + -170 + 360) / 2 = 180, brought into [-180, 180).
  CHECK(b->center().latitude == 15);
  CHECK(b->center().longitude == -180);
  CHECK(Box(0, 160, 10, -170)->center().longitude == 175);
  CHECK(Box(0, 170, 10, -160)->center().longitude == -175);
  CHECK(Box(-10, -30, 30, 10)->center() == Coordinate{10, -10});
  CHECK(KRVCoordinateBounds().center() == kLocationCoordinate2DInvalid);
}

TEST_CASE("growing a box by coordinates") {
  auto box = Box(0, -10, 0, 10);
  struct Case {
    Coordinate added;
    double south, west, north, east;
  };
  const Case cases[] = {
      {{0, 100}, 0, -10, 0, 100},   // 90 eastward against 250 westward
      {{0, -100}, 0, -100, 0, 10},  // 90 westward against 250 eastward
      {{0, 180}, 0, 180, 0, 10},    // 170 either way: a tie grows westward
      {{5, 0}, 0, -10, 5, 10},      // inside in longitude: only the latitude grows
      {{-5, 10}, -5, -10, 0, 10},   // on the edge
      {{0, -170}, 0, -170, 0, 10},  // 160 westward
  };
  for (const Case& c : cases) {
    auto grown = box->includingCoordinate(c.added);
    CheckBox(*grown, c.south, c.west, c.north, c.east);
    CHECK(grown->containsCoordinate(c.added));
  }
  // The receiver never changes, and an invalid coordinate answers the receiver itself.
  CheckBox(*box, 0, -10, 0, 10);
  CHECK(box->includingCoordinate({95, 0}) == box);
  CheckBox(*KRVCoordinateBounds().includingCoordinate({3, 4}), 3, 4, 3, 4);
}

TEST_CASE("growing a box by another box") {
  struct Case {
    double w1, e1, w2, e2;
    double west, east;
  };
  const Case cases[] = {
      {0, 100, 50, 150, 0, 150},                 // overlapping on the east
      {10, 20, 0, 100, 0, 100},                  // swallowed by the new box
      {0, 100, 10, 20, 0, 100},                  // swallowing the new box
      {170, -170, -175, 10, 170, 10},            // crossing box reaching further east
      {10, 5, 10, 5, 10, 5},                     // identical boxes stay as they are
      {0, 10, 10, 20, 0, 20},                    // touching ends
      {-170, 170, 160, -160, -180, kWholeEast},  // together every longitude
      {0, 170, 160, 10, -180, kWholeEast},       // the same, other way round
      {20, 30, -40, -30, -40, 30},               // disjoint: 50 westward against 290
      {100, 120, -120, -100, 100, -100},         // disjoint: 120 eastward, across the seam
  };
  for (const Case& c : cases) {
    auto grown = Box(0, c.w1, 10, c.e1)->includingBounds(Box(-5, c.w2, 5, c.e2));
    CheckBox(*grown, -5, c.west, 10, c.east);
  }

  auto valid = Box(0, 0, 1, 1);
  auto invalid = std::make_shared<KRVCoordinateBounds>();
  CHECK(valid->includingBounds(invalid) == valid);
  CHECK(invalid->includingBounds(valid) == valid);
  CHECK(valid->includingBounds(nullptr) == valid);
  CHECK_FALSE(invalid->includingBounds(nullptr)->isValid());
  auto otherInvalid = std::make_shared<KRVCoordinateBounds>();
  CHECK(invalid->includingBounds(otherInvalid) == otherInvalid);
}

TEST_CASE("intersection and equality of boxes") {
  struct Case {
    double s1, w1, n1, e1, s2, w2, n2, e2;
    bool intersects;
  };
  const Case cases[] = {
      {0, 0, 10, 10, 0, 10, 10, 20, true},          // touching edges count
      {0, 170, 10, -170, 0, -175, 10, -172, true},  // inside the crossing part
      {0, 0, 10, 10, 0, 20, 10, 30, false},
      {0, 0, 10, 10, 11, 0, 20, 10, false},         // apart in latitude
      {0, 0, 10, 10, 10, 5, 20, 6, true},           // touching in latitude
      {0, 170, 10, -170, 0, -160, 10, 160, false},  // the gap between them
      {0, -10, 10, 10, 0, 170, 10, -170, false},
  };
  for (const Case& c : cases) {
    auto a = Box(c.s1, c.w1, c.n1, c.e1);
    auto b = Box(c.s2, c.w2, c.n2, c.e2);
    CHECK(a->intersectsBounds(*b) == c.intersects);
    CHECK(b->intersectsBounds(*a) == c.intersects);
  }

  KRVCoordinateBounds empty;
  auto valid = Box(0, 0, 10, 10);
  CHECK(valid->intersectsBounds(*valid));
  CHECK_FALSE(empty.intersectsBounds(empty));
  CHECK_FALSE(empty.intersectsBounds(*valid));
  CHECK_FALSE(empty.containsCoordinate({0, 0}));
  CHECK_FALSE(empty.containsCoordinate(kLocationCoordinate2DInvalid));

  // Every invalid box equals every other; valid ones compare their corners exactly.
  CHECK(empty == *Box(91, 0, 0, 0));
  CHECK(*valid == *Box(0, 0, 10, 10));
  CHECK_FALSE(*valid == *Box(0, 0, 10, 10.0000001));
  CHECK_FALSE(*valid == empty);
}

TEST_CASE("latitude clamping") {
  auto tall = Box(-89, 170, 89, -170);
  auto clamped = tall->clampLatitudeCopy();
  CHECK(clamped != tall);
  CheckBox(*clamped, -85, 170, 85, -170);
  CheckBox(*tall, -89, 170, 89, -170);
  CheckBox(*Box(-10, 0, 86, 1)->clampLatitudeCopy(), -10, 0, 85, 1);

  auto small = Box(-10, 0, 10, 1);
  CHECK(small->clampLatitudeCopy() == small);
  auto edge = Box(-85, 0, 85, 1);
  CHECK(edge->clampLatitudeCopy() == edge);
  auto invalid = std::make_shared<KRVCoordinateBounds>();
  CHECK(invalid->clampLatitudeCopy() == invalid);
  // A box kept outside a shared pointer answers an equal copy rather than failing.
  KRVCoordinateBounds onStack(Coordinate{-10, 0}, Coordinate{10, 1});
  CHECK(*onStack.clampLatitudeCopy() == onStack);
}

TEST_CASE("boxes on the world plane") {
  using krvcore::model::Rectangle2D;
  const auto empty = KRVCoordinateBounds().rectangle();
  CHECK(empty.unwrapped() == Rectangle2D(kWorldWidth - 1, 0, -kWorldWidth, 0));

  const auto plain = Box(0, -10, 10, 10)->rectangle();
  CHECK_FALSE(plain.isSplit());
  CHECK(plain.unwrapped() ==
        Rectangle2D(Point2D::MakeWithLatLong(0, -10), Point2D::MakeWithLatLong(10, 10)));

  // The east edge of a crossing box moves one world east, so the rectangle keeps its width.
  const auto crossing = Box(0, 170, 10, -170)->rectangle();
  CHECK(crossing.isSplit());
  CHECK(crossing.unwrapped().width() == Point2D::MakeWithLatLong(0, 20).x);
  CHECK(crossing.ContainsPoint(Point2D::MakeWithLatLong(5, 180)));
  CHECK(crossing.ContainsPoint(Point2D::MakeWithLatLong(5, -175)));
  CHECK_FALSE(crossing.ContainsPoint(Point2D::MakeWithLatLong(5, 0)));

  const auto whole = Box(-10, -180, 10, kWholeEast)->rectangle();
  CHECK(whole.ContainsPoint(Point2D::MakeWithLatLong(0, 0)));
  CHECK(whole.unwrapped().width() < kWorldWidth);
  CHECK(whole.unwrapped().width() > kWorldWidth - 10);
}

TEST_CASE("bounds of a path") {
  struct Case {
    std::vector<KRVCoordinate> vertices;
    double south, west, north, east;
  };
  const Case cases[] = {
      {{{0, 179}, {0, -179}}, 0, 179, 0, -179},  // not the 358 degrees the long way
      {{{0, 170}, {5, 179}, {-5, -179}, {0, -170}}, -5, 170, 5, -170},
      {{{1, 2}}, 1, 2, 1, 2},
      // Four quarter turns eastward: each step is short, so the box keeps growing east.
      {{{0, 0}, {0, 90}, {0, 180}, {0, -90}}, 0, 0, 0, -90},
      // Back and forth across the antimeridian stays narrow.
      {{{0, -175}, {1, 175}, {2, -178}}, 0, 175, 2, -175},
  };
  for (const Case& c : cases) {
    const VertexList path(c.vertices);
    const KRVCoordinateBounds b(path);
    CheckBox(b, c.south, c.west, c.north, c.east);
    for (const KRVCoordinate& v : c.vertices)
      CHECK(b.containsCoordinate({v.latitude, v.longitude}));
  }

  const KRVCoordinateBounds none(VertexList({}));
  CHECK_FALSE(none.isValid());

  auto box = Box(0, 0, 1, 1);
  CheckBox(*box->includingPath(VertexList({{2, -3}, {-1, -2}})), -1, -3, 2, 1);
  CHECK(box->includingPath(VertexList({})) == box);
}

TEST_CASE("bounds of a visible region") {
  SUBCASE("a view looking north") {
    const KRVCoordinateBounds b(KRVVisibleCorners{{10, -10}, {10, 10}, {20, -20}, {20, 20}});
    CheckBox(b, 10, -20, 20, 20);
  }
  SUBCASE("a view looking south") {
    // Bearing 180: the near edge runs westward and the far edge lies south of it.
    const KRVCoordinateBounds b(KRVVisibleCorners{{-10, 10}, {-10, -10}, {-20, 20}, {-20, -20}});
    CheckBox(b, -20, -20, -10, 20);
  }
  SUBCASE("a view across the antimeridian") {
    const KRVVisibleCorners region{{10, 170}, {10, -170}, {20, 160}, {20, -160}};
    const KRVCoordinateBounds b(region);
    CheckBox(b, 10, 160, 20, -160);
  }
  SUBCASE("a view turned by a bearing, across the antimeridian") {
    // A trapezoid built on the world plane around longitude 180, its axis pointing north-east:
    // the near edge is narrower than the far edge, as a tilted camera sees the ground.
    const double s = std::sqrt(0.5);
    const double near = 4e6, far = 8e6, depth = 6e6;
    const auto at = [&](double across, double along) {
      const double x = kWorldWidth / 2 + across * s + along * s;
      const double y = -across * s + along * s;
      return CoordinateOf(
          Point2D{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
    };
    const KRVVisibleCorners region{at(-near, -depth), at(near, -depth), at(-far, depth),
                                   at(far, depth)};
    const KRVCoordinateBounds b(region);
    for (const Coordinate& c :
         {region.bottomLeft, region.bottomRight, region.topLeft, region.topRight}) {
      CHECK(b.containsCoordinate(c));
    }
    CHECK(b.southWest().longitude > b.northEast().longitude);
    CHECK(EastwardSpan(b) < 10);
  }
  SUBCASE("a view wider than the world covers every longitude") {
    // Near edge 340 degrees wide, far edge 370: only the far corners shifted apart by a world
    // each make the trapezoid.
    const KRVCoordinateBounds b(KRVVisibleCorners{{-10, -170}, {-10, 170}, {10, 175}, {10, -175}});
    CheckBox(b, -10, -180, 10, kWholeEast);
  }
  SUBCASE("corners that form no trapezoid are boxed pairwise") {
    // A level far edge needs a north-pointing axis, and the near edge climbs too steeply to be
    // square to it in every arrangement.
    const KRVCoordinateBounds b(KRVVisibleCorners{{0, 0}, {30, 10}, {40, 0}, {40, 10}});
    CheckBox(b, 0, 0, 40, 10);
  }
  SUBCASE("a view whose top shows sky") {
    // The ground reaches the horizon: no box holds it. The sky markers must not be read as
    // ground near the south pole (which makes a trapezoid seen looking south).
    const KRVCoordinateBounds b(KRVVisibleCorners{
        {10, -10}, {10, 10}, kLocationCoordinate2DInvalid, kLocationCoordinate2DInvalid});
    CHECK_FALSE(b.isValid());
    // One far corner on the ground: the pairs that are whole still count.
    const KRVCoordinateBounds half(
        KRVVisibleCorners{{10, -10}, {10, 10}, kLocationCoordinate2DInvalid, {20, 20}});
    CheckBox(half, 10, 10, 20, 20);
  }
}
