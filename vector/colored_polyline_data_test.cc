/*
 * Checks the extrusion on lines running east along y = 0, where vertex x positions can be read off
 * exactly. It covers the quad layout and sides of one segment, the blend zone on wide lines
 * against a hard switch on narrow ones, and square ends at sharp turns. It also checks index-free
 * transparent stretches and a GL render of a line from red to green.
 */
#include "vector/colored_polyline_data.h"

#include <doctest/doctest.h>

#include <vector>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"

namespace colored_polyline_data_cases {

using krvcore::math::Vector2f;
using krvcore::renderer::DefaultShaderState;
using renderer_gl_test::DrawInClipSpace;
using renderer_gl_test::Pixel;
using namespace krvcore::vector;

namespace {

// Bytes R, G, B, A in memory: alpha is the most significant byte.
constexpr uint32_t kRed = 0xff0000ff;
constexpr uint32_t kGreen = 0xff00ff00;
// Alpha byte 0, so Transparent holds whatever the colour bytes are.
constexpr uint32_t kClear = 0x00ffffff;

// Entries at the given x on y = 0, each one colour throughout, except where split.
std::vector<ColorPairPoint> Line(const std::vector<float>& xs, uint32_t color) {
  std::vector<ColorPairPoint> entries;
  for (float x : xs) entries.push_back({color, color, {x, 0}});
  return entries;
}

struct Built {
  std::vector<ColoredTexture1DVertex> vertices;
  std::vector<uint16_t> indices;
  // X positions in push order, which is path order with the left vertex of each pair first.
  std::vector<float> Xs() const {
    std::vector<float> xs;
    for (const auto& v : vertices) xs.push_back(v.position.x);
    return xs;
  }
};

Built Build(const std::vector<ColorPairPoint>& entries, float width, float pixelSize) {
  Built b;
  // REQUIRE stops the case if building fails, so callers may index the result.
  REQUIRE(BuildColoredPolylineVertices(entries, width, pixelSize, &b.vertices, &b.indices));
  return b;
}

}  // namespace

TEST_CASE("one drawn segment is one quad, -1 on the left and +1 on the right") {
  // Entry 0 and the last two entries (30 and 40) only guide, leaving the segment from 10 to 20.
  const Built b = Build(Line({0, 10, 20, 30, 40}, kRed), 4, 1);
  REQUIRE(b.vertices.size() == 4);
  CHECK(b.indices == std::vector<uint16_t>{0, 1, 2, 1, 2, 3});
  CHECK(b.Xs() == std::vector<float>{10, 10, 20, 20});
  // Travelling east, left is north.
  CHECK(b.vertices[0].position.y == 2);
  CHECK(b.vertices[0].t == -1);
  CHECK(b.vertices[1].position.y == -2);
  CHECK(b.vertices[1].t == 1);
  for (const auto& v : b.vertices) CHECK(v.color == kRed);

  std::vector<ColoredTexture1DVertex> vertices;
  std::vector<uint16_t> indices;
  // Four entries is one short of the minimum.
  CHECK_FALSE(BuildColoredPolylineVertices(Line({0, 1, 2, 3}, kRed), 4, 1, &vertices, &indices));
  CHECK_FALSE(ColoredPolylineData(Line({0, 1, 2, 3}, kRed), 4, 1));
}

TEST_CASE("a colour change blends over 1.6 pixel sizes on wide lines and switches on narrow ones") {
  std::vector<ColorPairPoint> entries = Line({0, 10, 20, 30, 40, 50}, kRed);
  entries[2].outgoing = kGreen;
  // Red up to point 20, where the outgoing colour turns green, then green throughout.
  for (size_t i = 3; i < entries.size(); ++i) entries[i] = {kGreen, kGreen, entries[i].point};

  const Built wide = Build(entries, 10, 2);
  // g = 0.8 * 2 = 1.6: red ends at 20 - 1.6 = 18.4 and green starts at 21.6.
  CHECK(wide.Xs() == std::vector<float>{10, 10, 18.4f, 18.4f, 21.6f, 21.6f, 30, 30});
  CHECK(wide.vertices[5].position.x - wide.vertices[3].position.x == doctest::Approx(1.6 * 2));
  CHECK(wide.vertices[3].color == kRed);
  CHECK(wide.vertices[4].color == kGreen);
  // Quads from 10 to 18.4, 18.4 to 21.6 (the blend) and 21.6 to 30.
  CHECK(wide.indices.size() == 3 * 6);

  // At width 4 the colour changes at the point, from a second pair on the same spot.
  const Built narrow = Build(entries, 4, 2);
  // Width 4 is not above the minimum blend width, so there is no pulled-back pair.
  CHECK(narrow.Xs() == std::vector<float>{10, 10, 20, 20, 20, 20, 30, 30});
  CHECK(narrow.vertices[3].color == kRed);
  CHECK(narrow.vertices[4].color == kGreen);
  // The red end pair and the green start pair at 20 are not joined, leaving two quads.
  CHECK(narrow.indices.size() == 2 * 6);
}

TEST_CASE("sharp turns end square; transparent stretches draw nothing") {
  // The line turns back at (10, 0) by more than the sharp-turn limit.
  std::vector<ColorPairPoint> entries{{kRed, kRed, {-10, 0}}, {kRed, kRed, {0, 0}},
                                      {kRed, kRed, {10, 0}},  {kRed, kRed, {0, 1}},
                                      {kRed, kRed, {-10, 1}}, {kRed, kRed, {-20, 1}}};
  // The turn at (10, 0) has a cosine of about -0.995, below -0.7; width 2 at pixelSize 1 gives
  // offsets of 1.
  const Built sharp = Build(entries, 2, 1);
  REQUIRE(sharp.vertices.size() >= 6);
  // The segment before ends on the point with its own normal, not a mitre.
  CHECK(sharp.vertices[2].position == Vector2f{10, 1});
  CHECK(sharp.vertices[3].position == Vector2f{10, -1});

  const Built clear = Build(Line({0, 10, 20, 30, 40}, kClear), 4, 1);
  // Each point is transparent on both sides, so each pair is pushed only as an anchor and no quad
  // is made.
  CHECK(clear.vertices.size() == 4);
  CHECK(clear.indices.empty());
}

TEST_CASE("GL gradient line data draws its colours and the blend between them") {
  renderer_gl_test::ScopedKRVContext scope;
  constexpr int kSize = 64;
  renderer_gl_test::ScopedRenderFramebuffer framebuffer(scope.state(), kSize, kSize);
  // Entries 0 and the last two guide, so the colour runs from x -1 to 1, the full clip width.
  std::vector<ColorPairPoint> entries = Line({-2, -1, 0, 1, 2, 3}, kRed);
  entries[2].outgoing = kGreen;
  for (size_t i = 3; i < entries.size(); ++i) entries[i] = {kGreen, kGreen, entries[i].point};
  // Half width 0.5 * 10 * 0.1 = 0.5 and g = 0.08 clip units, about 2.6 pixels either side of the
  // centre at 32 pixels per unit.
  auto data = ColoredPolylineData(entries, 10, 0.1f);
  REQUIRE(data);
  CHECK(data->name() == "ColoredPolylineData");
  auto shader = krvcore::base::MakeReffed<DefaultShaderState>();
  REQUIRE(shader->UsingRef());
  REQUIRE(data->UsingRef());
  DrawInClipSpace(data.get(), shader.get());
  // Pixel 10 lies near clip x -0.67, in the red stretch; pixel 54 lies near 0.70, in the green
  // one.
  CHECK(Pixel(10, kSize / 2) == std::array<uint8_t, 4>{255, 0, 0, 255});
  CHECK(Pixel(54, kSize / 2) == std::array<uint8_t, 4>{0, 255, 0, 255});
  // The centre column lies inside the blend, so both channels are partly lit.
  const auto blend = Pixel(kSize / 2, kSize / 2);
  CHECK(blend[0] > 50);
  CHECK(blend[1] > 50);
  // Half width 0.5: 16 pixels either side of the centre line.
  CHECK(Pixel(10, kSize / 2 + 12)[0] == 255);
  CHECK(Pixel(10, kSize / 2 + 20)[0] == 0);
  // Released in the reverse order of the references taken.
  data->UsingUnref();
  shader->UsingUnref();
  CHECK(glGetError() == GL_NO_ERROR);
}

}  // namespace colored_polyline_data_cases
