#include "renderer/sprite_vertex_data.h"

#include <doctest/doctest.h>

#include <numbers>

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
