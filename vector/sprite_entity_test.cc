/*
 * Draws SpriteEntity quads in the sprite test scene and checks which pixels the green and blue
 * parts of each icon cover. The first case varies scale, anchor, location, rotation, odd size and
 * camera bearing. The second checks that switching icons rebinds the texture. It also checks that
 * an icon without a texture leaves the quad, width and texture binding unchanged.
 */
#include "vector/sprite_entity.h"

#include <doctest/doctest.h>

#include <numbers>

#include "renderer/sprite_test_support.h"
#include "renderer/texture_state.h"

namespace sprite_entity_cases {

using namespace krvcore::vector;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::renderer::kEntityStateTexture0;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::SpriteIconRegion;
using sprite_test::Atlas;
using sprite_test::AtlasIcon;
using sprite_test::kBlue;
using sprite_test::kGreen;

TEST_CASE_FIXTURE(sprite_test::SpriteScene, "Sprite entity stands its icon at a world point") {
  // 8 x 6 and 7 x 5 icons, green below and blue above; the atlas's first texture row is the
  // bitmap's top, which the flip reads upright.
  Atlas atlas(16, 16);
  // Rows 0 to 2 green and 3 to 5 blue make the 8 x 6 icon at the origin. The 7 x 5 icon at (8, 8)
  // has two green rows and three blue ones.
  atlas.Paint({0, 0, 8, 3}, kGreen);
  atlas.Paint({0, 3, 8, 3}, kBlue);
  atlas.Paint({8, 8, 7, 2}, kGreen);
  atlas.Paint({8, 10, 7, 3}, kBlue);
  auto texture = atlas.Upload();
  auto even = MakeReffed<AtlasIcon>(texture, SpriteIconRegion{0, 0, 8, 6}, 0);
  auto odd = MakeReffed<AtlasIcon>(texture, SpriteIconRegion{8, 8, 7, 5}, 0);
  const double quarter = std::numbers::pi / 2;

  struct Rect {
    int x0, y0, x1, y1;
  };
  struct Case {
    const char* label;
    reffed_ptr<AtlasIcon> icon;
    Vector2f anchor;
    Vector2f location_px;
    float scale;
    double rotation;
    double bearing;
    Rect green;
    Rect blue;
  };
  // Centred, the 8 x 6 quad spans x 28 to 36, with green in rows 29 to 32 and blue in rows 32 to
  // 35. Doubling widens it to x 24 to 40. An anchor of 4 shifts it 4 pixels to x 24 to 32. A
  // location of (5, -3) moves it to x 33 to 41. A quarter turn swaps its extents to 6 x 8.
  const Case cases[] = {
      {"centred", even, {0, 0}, {0, 0}, 1, 0, 0, {28, 29, 36, 32}, {28, 32, 36, 35}},
      {"doubled", even, {0, 0}, {0, 0}, 2, 0, 0, {24, 26, 40, 32}, {24, 32, 40, 38}},
      {"anchored right", even, {4, 0}, {0, 0}, 1, 0, 0, {24, 29, 32, 32}, {24, 32, 32, 35}},
      {"elsewhere", even, {0, 0}, {5, -3}, 1, 0, 0, {33, 26, 41, 29}, {33, 29, 41, 32}},
      {"turned", even, {0, 0}, {0, 0}, 1, quarter, 0, {32, 28, 35, 36}, {29, 28, 32, 36}},
      // Odd sizes move half a pixel so that the edges stay on whole pixels.
      {"odd size", odd, {0, 0}, {0, 0}, 1, 0, 0, {28, 29, 35, 31}, {28, 31, 35, 34}},
      // East up: five east is five up, three south three right; the quad stays upright.
      {"east up", even, {0, 0}, {5, -3}, 1, 0, quarter, {31, 34, 39, 37}, {31, 37, 39, 40}},
  };

  for (const Case& c : cases) {
    INFO(c.label);
    // Each case sets the camera afresh, so one case's bearing does not carry into the next. The
    // entity is removed at the end for the same reason.
    camera->Look(center, 6400, c.bearing, 0);
    // Flip is true, so the quad is built from the icon's drawn part alone.
    auto entity = MakeReffed<SpriteEntity>(c.icon, c.anchor, true, kPassTransparent, "sprite");
    // width() is the region width, 8 or 7 here, whatever scale the transform later applies.
    CHECK(entity->width() == static_cast<float>(c.icon->sprite_region().width));
    entity->SetTransform(entity->TransformForLocation(Offset(c.location_px.x, c.location_px.y),
                                                      c.scale, c.rotation, *camera));
    renderer.AddEntity(entity);
    Draw();
    CheckBounds(c.green.x0, c.green.y0, c.green.x1, c.green.y1, kGreen);
    CheckBounds(c.blue.x0, c.blue.y0, c.blue.x1, c.blue.y1, kBlue);
    renderer.RemoveEntity(entity);
  }
}

TEST_CASE_FIXTURE(sprite_test::SpriteScene,
                  "Sprite entity switches icons and keeps its quad without a texture") {
  Atlas atlas(8, 8);
  auto first = MakeReffed<AtlasIcon>(atlas.Upload(), SpriteIconRegion{0, 0, 4, 4}, 0);
  Atlas other(8, 8);
  auto second = MakeReffed<AtlasIcon>(other.Upload(), SpriteIconRegion{0, 0, 6, 2}, 0);
  auto entity = MakeReffed<SpriteEntity>(first, Vector2f{}, true, kPassTransparent, "sprite");
  CHECK(entity->State(kEntityStateTexture0, kPassTransparent) == first->texture());
  CHECK(entity->ShaderState(kPassTransparent)->premultiplied());
  // The vertex data label is built from the entity name passed to the constructor.
  CHECK(entity->GetVertexData(kPassTransparent)->name() == "Sprite Quad - sprite");

  entity->SwitchSprite(second, Vector2f{});
  CHECK(entity->State(kEntityStateTexture0, kPassTransparent) == second->texture());
  CHECK(entity->width() == 6);

  // The quad is kept to show that the texture-less switch leaves this same vertex data object in
  // place.
  const auto quad = entity->GetVertexData(kPassTransparent);
  auto without_texture = MakeReffed<AtlasIcon>(nullptr, SpriteIconRegion{0, 0, 2, 2}, 0);
  entity->SwitchSprite(without_texture, Vector2f{});
  CHECK(entity->GetVertexData(kPassTransparent) == quad);
  CHECK(entity->width() == 6);
  // The binding is still the second atlas's texture, because SwitchSprite skips a null texture.
  CHECK(entity->State(kEntityStateTexture0, kPassTransparent) == second->texture());
}

}  // namespace sprite_entity_cases
