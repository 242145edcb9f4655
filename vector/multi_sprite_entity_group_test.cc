#include "vector/multi_sprite_entity_group.h"

#include <doctest/doctest.h>

#include <numbers>
#include <utility>

#include "renderer/renderer_test_doubles.h"
#include "renderer/sprite_test_support.h"

namespace multi_sprite_entity_group_cases {

using namespace krvcore::vector;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::SpriteIconRegion;
using krvcore::renderer::TextureState;
using sprite_test::Atlas;
using sprite_test::AtlasIcon;
using sprite_test::kBlack;
using sprite_test::kBlue;
using sprite_test::kGreen;
using sprite_test::kRed;
using sprite_test::kYellow;
using sprite_test::RGBA;

namespace {

// One atlas with a red icon of 20 x 10 pixels and a border of 1 (a 22 x 12 quad), and an 8 x 8
// icon whose lower half is green and upper half blue; a second atlas with a yellow 8 x 8 icon.
struct GroupScene : sprite_test::SpriteScene {
  reffed_ptr<TextureState> texture;
  reffed_ptr<TextureState> other_texture;
  reffed_ptr<AtlasIcon> red;
  reffed_ptr<AtlasIcon> two_tone;
  reffed_ptr<AtlasIcon> yellow;
  reffed_ptr<MultiSpriteEntityGroup> group =
      MakeReffed<MultiSpriteEntityGroup>(kPassTransparent, "icons");

  GroupScene() {
    Atlas atlas(32, 32);
    const SpriteIconRegion red_region{0, 0, 22, 12};
    const SpriteIconRegion two_tone_region{0, 16, 8, 8};
    atlas.Paint(red_region, kRed);
    atlas.Paint({0, 16, 8, 4}, kGreen);
    atlas.Paint({0, 20, 8, 4}, kBlue);
    texture = atlas.Upload();
    Atlas other(8, 8);
    other.Paint({0, 0, 8, 8}, kYellow);
    other_texture = other.Upload();
    red = MakeReffed<AtlasIcon>(texture, red_region, 1);
    two_tone = MakeReffed<AtlasIcon>(texture, two_tone_region, 0);
    yellow = MakeReffed<AtlasIcon>(other_texture, SpriteIconRegion{0, 0, 8, 8}, 0);
    group->AddToRenderer(&renderer, nullptr);
  }

  reffed_ptr<Sprite> MakeSprite(const reffed_ptr<AtlasIcon>& icon, Point2D position,
                                uint32_t order) {
    return MakeReffed<Sprite>(
        icon, Vector2f{}, position, false,
        MakeReffed<SpriteOrdering>(SpriteOrdering::Order{0, 0, order}, 0, "sprite"));
  }
  void Frame(bool moving = false) {
    group->UpdateSprites(*camera, moving);
    Draw();
  }
};

}  // namespace

TEST_CASE_FIXTURE(GroupScene,
                  "Sprite group draws sprites at their pixel size where the camera puts them") {
  group->AddSprite(MakeSprite(red, center, 1), nullptr);
  group->AddSprite(MakeSprite(two_tone, Offset(10, 5), 2), nullptr);
  // One texture: one entity, one draw call.
  CHECK(group->entities().size() == 1);

  SUBCASE("north up") {
    Frame();
    // The red quad is centred on the target; the later two-tone sprite draws over it.
    CheckRect(21, 26, 43, 33, kRed);
    CheckRect(21, 33, 38, 38, kRed);
    for (auto [x, y] : {std::pair{20, 30}, {43, 30}, {30, 25}, {30, 38}}) CHECK(At(x, y) == kBlack);
    CheckBounds(38, 33, 46, 37, kGreen);
    CheckBounds(38, 37, 46, 41, kBlue);
  }
  SUBCASE("east up: positions turn, quads stay upright") {
    camera->Look(center, 6400, std::numbers::pi / 2, 0);
    Frame();
    // Ten pixels east is ten pixels up; five north is five to the left.
    CheckBounds(23, 38, 31, 42, kGreen);
    CheckBounds(23, 42, 31, 46, kBlue);
    CheckBounds(21, 26, 43, 38, kRed);
  }
  SUBCASE("tilted: the sprite at the target keeps its pixel size") {
    camera->Look(center, 6400, 0, 0.6);
    Frame();
    // The two-tone sprite stands further up the screen and may cover the red one's right end.
    CheckRect(21, 26, 36, 38, kRed);
    for (auto [x, y] : {std::pair{20, 30}, {30, 25}, {30, 38}}) CHECK(At(x, y) == kBlack);
  }
  SUBCASE("the origin follows a long jump") {
    Frame();
    // Far away, by the antimeridian: the sprite 100 world units west lies across it.
    const Point2D far{-(1 << 29) + 50, 200000000};
    group->AddSprite(MakeSprite(red, Point2D{(1 << 29) - 50, far.y}, 3), nullptr);
    camera->Look(far, 6400, 0, 0);
    Frame();
    CHECK((*group->entities().begin())->origin() == far);
    CheckBounds(20, 26, 42, 38, kRed);
  }
}

TEST_CASE_FIXTURE(GroupScene, "Sprite group adds and removes entities with their sprites") {
  auto first = MakeSprite(red, center, 1);
  auto elsewhere = MakeSprite(yellow, Offset(-15, 0), 1);
  group->AddSprite(first, nullptr);
  group->AddSprite(elsewhere, nullptr);
  CHECK(group->entities().size() == 2);
  Frame();
  CheckBounds(13, 28, 21, 36, kYellow);
  CHECK(At(30, 30) == kRed);

  // Removing a texture's last sprite takes its entity out of the group and the renderer.
  group->RemoveSprite(elsewhere, nullptr);
  CHECK(group->entities().size() == 1);
  Frame();
  CHECK(At(15, 30) == kBlack);
  CHECK(At(30, 30) == kRed);

  // Through a behaviour, as owners do from their commit, the change lands in that frame.
  renderer_test::EventLog log;
  auto behavior = MakeReffed<renderer_test::ScriptedBehavior>("sprites", "Sprites", 0, 0, &log);
  behavior->on_commit = [&](krvcore::renderer::EntityRenderer*) {
    group->AddSprite(elsewhere, behavior.get());
    group->RemoveSprite(first, behavior.get());
    group->UpdateSprites(*camera, false);
  };
  renderer.AddBehavior(behavior);
  Frame();
  CHECK(At(15, 30) == kYellow);
  CHECK(At(30, 30) == kBlack);
  renderer.RemoveBehavior(behavior);

  // Out of the renderer nothing draws; back in, everything does.
  group->RemoveFromRenderer(&renderer, nullptr);
  CHECK(group->renderer() == nullptr);
  Frame();
  CHECK(At(15, 30) == kBlack);
  group->AddToRenderer(&renderer, nullptr);
  Frame();
  CHECK(At(15, 30) == kYellow);
}

TEST_CASE_FIXTURE(sprite_test::SpriteScene,
                  "Sprite group snaps still, untilted sprites to pixels") {
  // Ten columns, five red then five green, sampled linearly: a quad off the pixel grid blends
  // the two colours where they meet.
  Atlas atlas(16, 16);
  atlas.Paint({0, 0, 5, 4}, kRed);
  atlas.Paint({5, 0, 5, 4}, kGreen);
  auto icon = MakeReffed<AtlasIcon>(atlas.Upload(GL_LINEAR), SpriteIconRegion{0, 0, 10, 4}, 0);
  auto group = MakeReffed<MultiSpriteEntityGroup>(kPassTransparent, "icons");
  group->AddToRenderer(&renderer, nullptr);
  group->AddSprite(MakeReffed<Sprite>(icon, Vector2f{}, Offset(10.6f, 0), false), nullptr);

  group->UpdateSprites(*camera, true);
  Draw();
  const RGBA blended = At(42, 31);
  CHECK(blended[0] < 250);
  CHECK(blended[1] > 5);

  camera->Look(center, 6400, 0, 0);
  group->UpdateSprites(*camera, false);
  Draw();
  CheckBounds(38, 30, 43, 34, kRed);
  CheckBounds(43, 30, 48, 34, kGreen);
}

}  // namespace multi_sprite_entity_group_cases
