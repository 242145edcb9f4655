#include "overlays/style_span.h"

#include <doctest/doctest.h>

#include <cmath>

namespace {

std::shared_ptr<KRVPath> Equator(int degrees) {
  auto path = KRVMutablePath::path();
  for (int i = 0; i <= degrees; ++i) path->addLatitude(0, i);
  return path;
}

}  // namespace

TEST_CASE("style spans cycle styles with lengths") {
  auto path = Equator(4);
  const double seg = path->lengthOfKind(KRVPathLengthGeodesic) / 4;
  const auto red = KRVStrokeStyle::solidColor(0xff0000ff);
  const auto green = KRVStrokeStyle::solidColor(0xff00ff00);
  const auto blue = KRVStrokeStyle::solidColor(0xffff0000);
  const std::vector<std::shared_ptr<const KRVStrokeStyle>> styles{red, green, blue};

  auto spans = KRVStyleSpans(path.get(), styles, {seg, 2 * seg}, KRVPathLengthGeodesic);
  REQUIRE(spans);
  REQUIRE(spans->size() == 3);
  CHECK((*spans)[0]->style() == red);
  CHECK((*spans)[0]->segments() == doctest::Approx(1));
  CHECK((*spans)[1]->style() == green);
  CHECK((*spans)[1]->segments() == doctest::Approx(2));
  CHECK((*spans)[2]->style() == blue);
  CHECK((*spans)[2]->segments() == doctest::Approx(1));

  // Lengths [10, 20] with three styles repeat after 90: an offset of 100 behaves as 10.
  const std::vector<double> lengths{10000, 20000};
  auto a = KRVStyleSpansOffset(path.get(), styles, lengths, KRVPathLengthGeodesic, 100000);
  auto b = KRVStyleSpansOffset(path.get(), styles, lengths, KRVPathLengthGeodesic, 10000);
  REQUIRE(a);
  REQUIRE(b);
  REQUIRE(a->size() == b->size());
  double total = 0;
  for (size_t i = 0; i < a->size(); ++i) {
    CHECK((*a)[i]->style() == (*b)[i]->style());
    CHECK((*a)[i]->segments() == doctest::Approx((*b)[i]->segments()));
    total += (*a)[i]->segments();
  }
  CHECK(total == doctest::Approx(4));
  // The first span is what is left of the first length after the offset: none of 10000 m.
  CHECK((*b)[0]->style() == green);
  CHECK((*b)[0]->segments() == doctest::Approx(20000 / seg));

  CHECK_FALSE(KRVStyleSpans(path.get(), {}, {1}, KRVPathLengthGeodesic));
  CHECK_FALSE(KRVStyleSpans(path.get(), styles, {}, KRVPathLengthGeodesic));
  CHECK_FALSE(KRVStyleSpans(path.get(), styles, {1, -1}, KRVPathLengthGeodesic));
  CHECK(KRVStyleSpans(nullptr, styles, {1}, KRVPathLengthGeodesic)->empty());
}

TEST_CASE("style spans end for lengths too small to advance") {
  auto path = Equator(4);
  const auto red = KRVStrokeStyle::solidColor(0xff0000ff);
  // Each length is lost when added to a position near the path's length: the walk must end.
  auto spans = KRVStyleSpans(path.get(), {red}, {1e-300}, KRVPathLengthGeodesic);
  REQUIRE(spans);
  // Even a pattern that adds up, but far too finely, ends with a bounded result.
  auto fine = KRVStyleSpans(path.get(), {red}, {1e-3}, KRVPathLengthGeodesic);
  REQUIRE(fine);
  CHECK(fine->size() <= 1000000);
}
