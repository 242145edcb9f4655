#include "renderer/sprite_vertex_data.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/sprite_test_support.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::renderer::BlendState;
using krvcore::renderer::CreateSpriteEntityFromAtlas;
using krvcore::renderer::Entity;
using krvcore::renderer::kEntityStateBlend;
using krvcore::renderer::kEntityStateShader;
using krvcore::renderer::kEntityStateTexture0;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::TextureShaderState;
using sprite_test::Atlas;
using sprite_test::kBlue;
using sprite_test::kGreen;

TEST_CASE_FIXTURE(sprite_test::SpriteScene,
                  "Sprite entity from an atlas draws its region with the given states") {
  // An 8 x 4 region, green below and blue above, in the lower-left corner of a 16 x 16 atlas
  // whose first texture row is the bitmap's top: its texture rows start 12 rows down.
  Atlas atlas(16, 16);
  atlas.Paint({0, 0, 8, 2}, kGreen);
  atlas.Paint({0, 2, 8, 2}, kBlue);
  auto texture = atlas.Upload();
  auto blend = MakeReffed<BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  auto shader = MakeReffed<TextureShaderState>();

  struct Rect {
    int x0, y0, x1, y1;
  };
  struct Case {
    const char* label;
    Vector2f offset;
    float angle;
    float scale;
    Rect green;
    Rect blue;
  };
  // One model unit is 64 pixels here: a scale of 64 draws the region at its size in pixels.
  const Case cases[] = {
      {"at its size", {0, 0}, 0, 64, {28, 30, 36, 32}, {28, 32, 36, 34}},
      {"offset", {8, -4}, 0, 64, {36, 26, 44, 28}, {36, 28, 44, 30}},
      {"turned a quarter",
       {0, 0},
       std::numbers::pi_v<float> / 2,
       64,
       {32, 28, 34, 36},
       {30, 28, 32, 36}},
      {"half the scale, twice the size", {0, 0}, 0, 32, {24, 28, 40, 32}, {24, 32, 40, 36}},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    reffed_ptr<Entity> entity =
        CreateSpriteEntityFromAtlas({16, 16}, {0, 12}, {8, 4}, c.offset, 0, c.angle, c.scale,
                                    texture, blend, shader, kPassTransparent, "icon");
    CHECK(entity->GetVertexData(kPassTransparent)->name() == "Sprite Quad - icon");
    CHECK(entity->State(kEntityStateTexture0, kPassTransparent) == texture);
    CHECK(entity->State(kEntityStateBlend, kPassTransparent) == blend);
    CHECK(entity->State(kEntityStateShader, kPassTransparent) == shader);
    renderer.AddEntity(entity);
    Draw();
    CheckBounds(c.green.x0, c.green.y0, c.green.x1, c.green.y1, kGreen);
    CheckBounds(c.blue.x0, c.blue.y0, c.blue.x1, c.blue.y1, kBlue);
    renderer.RemoveEntity(entity);
  }
}

namespace sprite_vertex_data_cases {

namespace {

using krvcore::math::Matrix4f;
using krvcore::renderer::AdjustableTextureShaderState;
using krvcore::renderer::CreateSpriteVertexDataForIcon;
using krvcore::renderer::SpriteIconRegion;
using krvcore::renderer::VisibleSpriteRegion;
using sprite_test::RGBA;

// An atlas icon that knows which part of its region to draw.
class TrimmedIcon : public sprite_test::AtlasIcon {
 public:
  TrimmedIcon(reffed_ptr<krvcore::renderer::TextureState> texture, SpriteIconRegion region,
              SpriteIconRegion drawn)
      : AtlasIcon(std::move(texture), region, 0), drawn_(drawn) {}
  SpriteIconRegion drawn_region() const override { return drawn_; }

 private:
  SpriteIconRegion drawn_;
};

}  // namespace

TEST_CASE_FIXTURE(sprite_test::SpriteScene,
                  "A sprite of an icon's drawn part draws the pixels of its whole region") {
  // A 20 x 24 region whose picture (half-covering green and opaque blue) leaves transparent
  // margins, between neighbours beyond what filtering at its edges reads: red two texels to its
  // left, yellow two below.
  Atlas atlas(32, 32);
  const SpriteIconRegion region = {4, 4, 20, 24};
  atlas.Paint({9, 8, 6, 10}, {0, 128, 0, 128});
  atlas.Paint({12, 14, 5, 8}, {0, 0, 255, 255});
  atlas.Paint({2, 10, 1, 4}, {255, 0, 0, 255});
  atlas.Paint({4, 0, 20, 2}, {255, 255, 0, 255});
  const SpriteIconRegion drawn =
      VisibleSpriteRegion(region, atlas.width(), atlas.height(), [&](int x, int y) {
        return atlas.Texel(x, y) != RGBA{0, 0, 0, 0};
      });
  CHECK(drawn.x == 8);
  CHECK(drawn.y == 7);
  CHECK(drawn.width == 10);
  CHECK(drawn.height == 16);
  const auto texture = atlas.Upload(GL_LINEAR);
  auto whole = MakeReffed<sprite_test::AtlasIcon>(texture, region, 0);
  auto trimmed = MakeReffed<TrimmedIcon>(texture, region, drawn);

  struct Placement {
    float x, y, size, angle;
  };
  const auto frame = [&](const reffed_ptr<sprite_test::AtlasIcon>& icon,
                         const std::vector<Placement>& placements) {
    std::vector<reffed_ptr<Entity>> entities;
    for (const Placement& p : placements) {
      auto entity = MakeReffed<Entity>();
      entity->SetVertexData(CreateSpriteVertexDataForIcon(*icon, {0, 0}, 20, "icon"),
                            kPassTransparent);
      entity->SetState(texture, kPassTransparent);
      entity->SetState(MakeReffed<BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), kPassTransparent);
      entity->SetState(MakeReffed<AdjustableTextureShaderState>(true), kPassTransparent);
      // One model unit is 64 pixels; the quad is one unit wide before this scale.
      Matrix4f m;
      m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = p.size / 64;
      m.at(0, 3) = p.x / 64;
      m.at(1, 3) = p.y / 64;
      entity->SetTransform(m.RotatedZ(p.angle));
      renderer.AddEntity(entity);
      entities.push_back(entity);
    }
    Draw();
    for (const auto& entity : entities) renderer.RemoveEntity(entity);
    return pixels;
  };
  // Channels that differ, and by how much at most.
  struct Difference {
    size_t channels = 0;
    int most = 0;
    size_t painted = 0;
  };
  const auto compare = [&](const std::vector<Placement>& placements) {
    const std::vector<uint8_t> expected = frame(whole, placements);
    const std::vector<uint8_t> actual = frame(trimmed, placements);
    Difference d;
    for (size_t i = 0; i < expected.size(); ++i) {
      const int by = std::abs(expected[i] - actual[i]);
      d.channels += by != 0;
      d.most = std::max(d.most, by);
    }
    for (size_t i = 3; i < expected.size(); i += 4) d.painted += expected[i] != 0;
    return d;
  };

  SUBCASE("at whole pixels, at their size and twice it, overlapping: the same bytes") {
    const Difference d = compare(
        {{-10, -10, 20, 0}, {12, 6, 20, 0}, {0, 20, 40, 0}, {-20, 8, 40, 0}, {-14, -6, 20, 0}});
    CHECK(d.channels == 0);
    CHECK(d.painted > 500);
  }
  SUBCASE("turned, scaled and at fractions of a pixel: the same but for rounding") {
    // The quads' corners differ, so the texture coordinates a pixel gets from them may differ
    // in their last bit, and a filtered value lying on a rounding boundary can go either way.
    std::vector<Placement> placements;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-30, 30), size(6, 60), angle(-3.2f, 3.2f);
    for (int i = 0; i < 80; ++i) {
      placements.push_back({place(random), place(random), size(random), angle(random)});
    }
    for (const double tilt : {0.0, 0.5}) {
      CAPTURE(tilt);
      camera->Look(center, 6400, tilt == 0 ? 0 : 0.3, tilt);
      const Difference d = compare(placements);
      CHECK(d.most <= 1);
      CHECK(d.channels * 100 < d.painted);
      CHECK(d.painted > 1000);
    }
  }
}

}  // namespace sprite_vertex_data_cases
