/*
 * Tests MultiSpriteEntity in a rendering context by reading back its vertex buffer, transform and
 * shader state. FixedCamera hands out fixed SpriteCameraValues, and CountingEntity counts vertex
 * writes, so a rewrite can be told apart from a transform-only update. The cases cover quad
 * corners, texture coordinates and anchors, when vertices are rewritten and the origin re-centred,
 * capacity growth and shrinking, order-based deduplication, pixel alignment, and how the transform
 * and quad matrix follow the camera.
 */
#include "vector/multi_sprite_entity.h"

#include <doctest/doctest.h>

#include <array>
#include <cstring>
#include <numbers>
#include <vector>

#include "renderer/gl_render_test_support.h"
#include "renderer/sprite_test_support.h"

namespace multi_sprite_entity_cases {

using namespace krvcore::vector;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Vector2f;
using krvcore::model::Point2D;
using krvcore::renderer::kEntityStateShader;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::SpriteCameraValues;
using krvcore::renderer::SpriteIconRegion;
using krvcore::renderer::TextureState;
using renderer_gl_test::ScopedKRVContext;
using sprite_test::Atlas;
using sprite_test::AtlasIcon;

namespace {

// Camera values without a view: the sprite bookkeeping reads only these.
class FixedCamera : public krvcore::renderer::SpriteCamera {
 public:
  // A distance of 6400 over a render height of 64 makes one pixel 100 world units at the target.
  // The eye height of 6400 is the model-space unit, so a camera move of 999999 becomes a
  // translation of 999999 / 6400.
  FixedCamera() {
    values.distance = 6400;
    values.eye_height = 6400;
    values.render_height_px = 64;
  }
  SpriteCameraValues GetSpriteCameraValues() const override { return values; }
  // Every call bumps change_token, even when the target is unchanged.
  void MoveTo(Point2D target) {
    values.target = target;
    ++values.change_token;
  }
  SpriteCameraValues values;
};

// Counts the times the vertices are written.
class CountingEntity : public MultiSpriteEntity {
 public:
  using MultiSpriteEntity::MultiSpriteEntity;
  void WriteVertexDataForSprites(SpriteVertex* vertices) override {
    ++writes;
    MultiSpriteEntity::WriteVertexDataForSprites(vertices);
  }
  int writes = 0;

 protected:
  ~CountingEntity() override = default;
};

struct EntityFixture {
  ScopedKRVContext scope;
  Atlas atlas{32, 32};
  reffed_ptr<TextureState> texture = atlas.Upload();
  // 20 x 10 pixels with a border of 1.
  reffed_ptr<AtlasIcon> icon = MakeReffed<AtlasIcon>(texture, SpriteIconRegion{4, 8, 22, 12}, 1);
  reffed_ptr<CountingEntity> entity =
      MakeReffed<CountingEntity>(texture, kPassTransparent, "sprites", true, kSpritePlaneScreen);
  FixedCamera camera;

  reffed_ptr<Sprite> MakeSprite(Point2D position = {},
                                reffed_ptr<SpriteOrdering> ordering = nullptr) {
    return MakeReffed<Sprite>(icon, Vector2f{}, position, false, std::move(ordering));
  }
  // Copies out only the held sprites' vertices, six each, from the buffer's bytes. The buffer
  // spans capacity() sprites, so the bytes past these are not read.
  std::vector<SpriteVertex> Vertices() const {
    const std::vector<uint8_t>& bytes = entity->vertex_buffer()->contents();
    std::vector<SpriteVertex> vertices(entity->NumSprites() * 6);
    std::memcpy(vertices.data(), bytes.data(), vertices.size() * sizeof(SpriteVertex));
    return vertices;
  }
};

// Returns a Vector4f component by row index, 0 to 3, so matrix columns can be compared in a loop.
float Component(krvcore::math::Vector4f v, int i) {
  const float components[4] = {v.x, v.y, v.z, v.w};
  return components[i];
}

// Two orderings made with the same number count as equal in order: the deduplication test keeps
// only the first of two sprites made with 5.
reffed_ptr<SpriteOrdering> Ordering(uint32_t order) {
  return MakeReffed<SpriteOrdering>(SpriteOrdering::Order{0, 0, order}, 0, "");
}

}  // namespace

TEST_CASE_FIXTURE(EntityFixture, "Multi-sprite entity writes two triangles per sprite") {
  const float half_pi = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* label;
    SpriteIconRegion region;
    int32_t border;
    Vector2f offset;
    bool flipped;
    float bearing;  // a ground-plane sprite when not 0
    // Corners (x0, y0, x1, y1) before rotation.
    std::array<float, 4> corners;
  };
  // The quad spans the whole region, border included, so a 22 x 12 region runs from -11 to 11 and
  // from -6 to 6. With odd sizes the near corner rounds half away from zero and the far corner is
  // that plus the size: 21 x 11 gives -10.5 to -11, then -11 + 21 = 10. An offset applies before
  // rounding: -11 + 3.5 = -7.5 becomes -8 and -6 - 2.5 = -8.5 becomes -9, so the far corners are
  // -8 + 22 = 14 and -9 + 12 = 3.
  const Case cases[] = {
      {"20 x 10 with a border of 1", {4, 8, 22, 12}, 1, {0, 0}, false, 0, {-11, -6, 11, 6}},
      {"odd sizes round halves away from zero",
       {4, 8, 21, 11},
       0,
       {0, 0},
       false,
       0,
       {-11, -6, 10, 5}},
      {"offset moves the icon centre", {4, 8, 22, 12}, 1, {3.5f, -2.5f}, false, 0, {-8, -9, 14, 3}},
      {"flipped rows", {4, 8, 22, 12}, 1, {0, 0}, true, 0, {-11, -6, 11, 6}},
      {"ground sprite turned a quarter",
       {4, 8, 22, 12},
       1,
       {0, 0},
       false,
       half_pi,
       {-11, -6, 11, 6}},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    auto case_icon = MakeReffed<AtlasIcon>(texture, c.region, c.border);
    // A nonzero bearing picks a GroundPlaneSprite, whose corners come back rotated by that
    // bearing. Screen sprites keep their corners unrotated.
    reffed_ptr<Sprite> sprite =
        c.bearing != 0 ? MakeReffed<GroundPlaneSprite>(case_icon, c.offset, Point2D{1000, -2000},
                                                       c.flipped, nullptr, c.bearing)
                       : MakeReffed<Sprite>(case_icon, c.offset, Point2D{1000, -2000}, c.flipped);
    sprite->set_alpha(0.5f);
    entity->RemoveAllSprites();
    entity->AddSprite(sprite);
    REQUIRE(entity->NumSprites() == 1);
    // With the camera at (0, 0) the origin stays there, so each anchor is the sprite's own
    // position, 1000 and -2000.
    camera.MoveTo({});
    CHECK(entity->UpdateSprites(camera, false));
    const auto [ua, va, ub, vb] = case_icon->sprite_texture_rect();
    const auto [x0, y0, x1, y1] = c.corners;
    // Corners 0 to 3 are (x0, y0), (x1, y1), (x0, y1) and (x1, y0). Unflipped, the y0 corners take
    // vb and the y1 corners take va. Flipped, the y0 corners take 1 - va and the y1 corners take 1
    // - vb.
    const std::array<std::array<float, 2>, 4> corners = {{{x0, y0}, {x1, y1}, {x0, y1}, {x1, y0}}};
    const std::array<std::array<float, 2>, 4> texture_coordinates =
        c.flipped ? std::array<std::array<float, 2>, 4>{{{ua, 1 - va},
                                                         {ub, 1 - vb},
                                                         {ua, 1 - vb},
                                                         {ub, 1 - va}}}
                  : std::array<std::array<float, 2>, 4>{{{ua, vb}, {ub, va}, {ua, va}, {ub, vb}}};
    const std::vector<SpriteVertex> vertices = Vertices();
    // Two triangles per quad, corners 0, 1, 2 and then 0, 3, 1, sharing the diagonal from corner 0
    // to corner 1.
    const int order[6] = {0, 1, 2, 0, 3, 1};
    for (int i = 0; i < 6; ++i) {
      CAPTURE(i);
      const auto [x, y] = corners[order[i]];
      const float cos_b = std::cos(c.bearing);
      const float sin_b = std::sin(c.bearing);
      CHECK(vertices[i].x == doctest::Approx(x * cos_b - y * sin_b));
      CHECK(vertices[i].y == doctest::Approx(x * sin_b + y * cos_b));
      CHECK(vertices[i].u == doctest::Approx(texture_coordinates[order[i]][0]));
      CHECK(vertices[i].v == doctest::Approx(texture_coordinates[order[i]][1]));
      CHECK(vertices[i].anchor_x == 1000);
      CHECK(vertices[i].anchor_y == -2000);
      CHECK(vertices[i].alpha == 0.5f);
    }
    CHECK(entity->vertex_array()->rendered_count() == 6);
  }
}

TEST_CASE_FIXTURE(EntityFixture, "Multi-sprite entity rewrites vertices only when needed") {
  auto sprite = MakeSprite({300, 400});
  entity->AddSprite(sprite);
  camera.MoveTo({100, 100});
  CHECK(entity->UpdateSprites(camera, false));
  CHECK(entity->writes == 1);
  CHECK_FALSE(entity->rewrite_needed());
  // The camera at (100, 100) lies well within kRecenterDistance of the initial origin, so the
  // origin does not move.
  CHECK(entity->origin() == Point2D{0, 0});

  // Nothing changed: no frame needed.
  CHECK_FALSE(entity->UpdateSprites(camera, false));
  CHECK(entity->writes == 1);

  // Camera motion alone moves the transform, not the vertices.
  camera.MoveTo({999999, 0});
  // 999999 is still under the 1000000 re-centre distance, so only the transform changes. Its x
  // translation is origin minus target in eye heights: (0 - 999999) / 6400.
  CHECK(entity->UpdateSprites(camera, false));
  CHECK(entity->writes == 1);
  CHECK(entity->Transform().at(0, 3) == doctest::Approx(-999999 / 6400.0f));

  // A jump beyond a million world units re-centres the origin and rewrites every anchor.
  camera.MoveTo({3000000, -5000});
  // 3000000 is past the distance, so the origin jumps to the camera target and every anchor is
  // rewritten relative to it: 300 - 3000000 and 400 - (-5000). With origin equal to target, the
  // translation becomes 0.
  CHECK(entity->UpdateSprites(camera, false));
  CHECK(entity->writes == 2);
  CHECK(entity->origin() == Point2D{3000000, -5000});
  CHECK(Vertices()[0].anchor_x == 300 - 3000000);
  CHECK(Vertices()[0].anchor_y == 400 + 5000);
  CHECK(entity->Transform().at(0, 3) == 0);

  struct Step {
    const char* label;
    void (*change)(EntityFixture&, const reffed_ptr<Sprite>&);
    size_t sprites;
  };
  // Each step alone must cause exactly one write, and the update right after must report nothing
  // to draw. The added sprite has no ordering and is kept beside the first; the last step removes
  // the first sprite.
  const Step steps[] = {
      {"a new version", [](EntityFixture&, const reffed_ptr<Sprite>& s) { s->set_version(1); }, 1},
      {"forced",
       [](EntityFixture& f, const reffed_ptr<Sprite>&) { f.entity->ForceRewriteVertexData(); }, 1},
      {"a sprite added",
       [](EntityFixture& f, const reffed_ptr<Sprite>&) { f.entity->AddSprite(f.MakeSprite()); }, 2},
      {"a sprite removed",
       [](EntityFixture& f, const reffed_ptr<Sprite>& s) { f.entity->RemoveSprite(s); }, 1},
  };
  int writes = entity->writes;
  for (const Step& step : steps) {
    CAPTURE(step.label);
    step.change(*this, sprite);
    CHECK(entity->UpdateSprites(camera, false));
    CHECK(entity->writes == ++writes);
    CHECK(entity->NumSprites() == step.sprites);
    CHECK(entity->vertex_array()->rendered_count() == 6 * step.sprites);
    CHECK_FALSE(entity->UpdateSprites(camera, false));
  }
}

TEST_CASE_FIXTURE(EntityFixture, "Multi-sprite entity capacity doubles and halves") {
  std::vector<reffed_ptr<Sprite>> sprites;
  auto resize_to = [&](size_t count) {
    while (sprites.size() < count) {
      sprites.push_back(MakeSprite());
      entity->AddSprite(sprites.back());
    }
    while (sprites.size() > count) {
      entity->RemoveSprite(sprites.back());
      sprites.pop_back();
    }
    REQUIRE(entity->NumSprites() == count);
  };
  struct Case {
    size_t sprites;
    size_t capacity;
  };
  // Up past two doublings, then down: a buffer halves only below half full, never below 100.
  const Case cases[] = {{100, 100}, {101, 200}, {200, 200}, {201, 400}, {200, 400},
                        {199, 200}, {100, 200}, {99, 100},  {0, 100}};
  // Tracing the table: 101 sprites overflow 100 and double the capacity to 200. 200 sprites in a
  // 400 buffer is exactly half, so it keeps 400, while 199 is below half and halves to 200. 100 in
  // 200 keeps 200, 99 halves to 100, and 0 stays at the 100 minimum.
  for (const Case& c : cases) {
    CAPTURE(c.sprites);
    resize_to(c.sprites);
    CHECK(entity->capacity() == c.capacity);
    CHECK(entity->vertex_buffer()->capacity() == c.capacity * 6);
    // After every reallocation, the pass's vertex data must still be the entity's current vertex
    // array.
    CHECK(entity->GetVertexData(kPassTransparent) == entity->vertex_array());
    camera.MoveTo({});
    entity->UpdateSprites(camera, false);
    // Only the held sprites are drawn, never the whole capacity.
    CHECK(entity->vertex_array()->rendered_count() == c.sprites * 6);
  }
  resize_to(101);
  CHECK(entity->StringValue() == "<MultiSpriteEntity: sprites=200>");
  // Emptying resets the capacity to the 100 minimum and leaves a rewrite pending.
  entity->RemoveAllSprites();
  CHECK(entity->IsEmpty());
  CHECK(entity->capacity() == 100);
  CHECK(entity->rewrite_needed());
}

TEST_CASE_FIXTURE(EntityFixture, "Multi-sprite entity keeps one sprite per order and texture") {
  auto first = MakeSprite({1, 1}, Ordering(5));
  auto twin = MakeSprite({2, 2}, Ordering(5));
  entity->AddSprite(first);
  entity->AddSprite(twin);
  // The twin shares order 5 with the first sprite, so it is not taken.
  CHECK(entity->NumSprites() == 1);

  Atlas other_atlas(8, 8);
  auto other_icon = MakeReffed<AtlasIcon>(other_atlas.Upload(), SpriteIconRegion{0, 0, 4, 4}, 0);
  // A sprite whose icon lies on another atlas is not taken either.
  entity->AddSprite(MakeReffed<Sprite>(other_icon, Vector2f{}, Point2D{}, false));
  CHECK(entity->NumSprites() == 1);

  camera.MoveTo({});
  entity->UpdateSprites(camera, false);
  // The write count is taken here so the removals below can be shown to cause no write.
  const int writes = entity->writes;
  // The twin is equal in order but not held: removing it leaves the first sprite and changes
  // nothing.
  entity->RemoveSprite(twin);
  entity->RemoveSprite(MakeSprite());
  CHECK(entity->NumSprites() == 1);
  CHECK_FALSE(entity->rewrite_needed());
  CHECK_FALSE(entity->UpdateSprites(camera, false));
  CHECK(entity->writes == writes);
  // Anchor 1 belongs to the first sprite, not to the twin at 2.
  CHECK(Vertices()[0].anchor_x == 1);

  // Sprites without ordering draw after the ordered ones.
  entity->AddSprite(MakeSprite({7, 7}));
  entity->AddSprite(MakeSprite({3, 3}, Ordering(9)));
  entity->UpdateSprites(camera, false);
  const std::vector<SpriteVertex> vertices = Vertices();
  // Each sprite takes six vertices, so indices 0, 6 and 12 start the first three sprites in set
  // order: order 5, then order 9, then the unordered sprite.
  CHECK(vertices[0].anchor_x == 1);
  CHECK(vertices[6].anchor_x == 3);
  CHECK(vertices[12].anchor_x == 7);
}

TEST_CASE("Multi-sprite entity aligns to pixels only when allowed, untilted and still") {
  ScopedKRVContext scope;
  Atlas atlas(8, 8);
  reffed_ptr<TextureState> texture = atlas.Upload();
  struct Case {
    bool allowed;
    double tilt;
    bool moving;
    bool aligned;
  };
  // Only the first case aligns: allowed, no tilt and not moving. Any tilt, any motion, or a
  // constructor that disallows it leaves quads unaligned.
  const Case cases[] = {
      {true, 0, false, true},
      {true, 0.3, false, false},
      {true, 0, true, false},
      {false, 0, false, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.allowed);
    CAPTURE(c.tilt);
    CAPTURE(c.moving);
    auto entity = MakeReffed<MultiSpriteEntity>(texture, kPassTransparent, "s", c.allowed,
                                                kSpritePlaneScreen);
    // Before any update, the state in use is already the one GetShaderState reports, and its
    // alignment follows the constructor's permission.
    CHECK(entity->State(kEntityStateShader, kPassTransparent) == entity->GetShaderState());
    CHECK(entity->GetShaderState()->pixel_aligned() == c.allowed);
    CHECK(entity->GetTextureState() == texture);
    FixedCamera camera;
    camera.values.tilt = c.tilt;
    // A marker value, checked after the update to have reached whichever shader state is then in
    // use.
    camera.values.viewport_matrix.at(0, 0) = 32;
    camera.MoveTo({});
    CHECK(entity->UpdateSprites(camera, c.moving));
    CHECK(entity->pixel_aligned() == c.aligned);
    CHECK(entity->State(kEntityStateShader, kPassTransparent) == entity->GetShaderState());
    CHECK(entity->GetShaderState()->pixel_aligned() == c.aligned);
    CHECK(entity->GetShaderState()->viewport_matrix().at(0, 0) == 32);
  }
}

TEST_CASE("Multi-sprite entity transform and quad matrix follow the camera") {
  ScopedKRVContext scope;
  Atlas atlas(8, 8);
  reffed_ptr<TextureState> texture = atlas.Upload();
  const float quarter = std::numbers::pi_v<float> / 2;
  struct Case {
    const char* label;
    SpritePlane plane;
    double bearing;
    double tilt;
    // Where the quad's x and y pixel axes point, in world units per pixel.
    krvcore::math::Vector4f x_axis;
    krvcore::math::Vector4f y_axis;
  };
  // One pixel is 6400 / (1 x 64) = 100 world units at the target.
  const Case cases[] = {
      {"screen, north up", kSpritePlaneScreen, 0, 0, {100, 0, 0, 0}, {0, 100, 0, 0}},
      {"screen, east up", kSpritePlaneScreen, quarter, 0, {0, -100, 0, 0}, {100, 0, 0, 0}},
      {"screen, tilted stands up", kSpritePlaneScreen, 0, quarter, {100, 0, 0, 0}, {0, 0, 100, 0}},
      {"ground ignores the camera",
       kSpritePlaneGround,
       quarter,
       quarter,
       {100, 0, 0, 0},
       {0, 100, 0, 0}},
  };
  for (const Case& c : cases) {
    INFO(c.label);
    auto entity = MakeReffed<MultiSpriteEntity>(texture, kPassTransparent, "s", true, c.plane);
    FixedCamera camera;
    camera.values.bearing = c.bearing;
    camera.values.tilt = c.tilt;
    // The eye height changes only the transform. The pixel size still comes from the distance,
    // 6400 / 64 = 100 world units.
    camera.values.eye_height = 200;
    camera.MoveTo({-1000, 400});
    entity->UpdateSprites(camera, false);
    const krvcore::math::Matrix4f quad = entity->GetShaderState()->rotation_matrix();
    for (int row = 0; row < 4; ++row) {
      // scale(100) widens the tolerance for zero components to about 100 × 1e-5 = 0.001, rather
      // than requiring near-exact zeros.
      CHECK(Component(quad.Column(0), row) ==
            doctest::Approx(Component(c.x_axis, row)).epsilon(1e-5).scale(100));
      CHECK(Component(quad.Column(1), row) ==
            doctest::Approx(Component(c.y_axis, row)).epsilon(1e-5).scale(100));
    }
    // Model space is eye heights around the target: the origin (0, 0) lies at (5, -2).
    const krvcore::math::Matrix4f transform = entity->Transform();
    // Scale is 1 / eye height on x and z, and the translation is origin minus target over eye
    // height: (0 + 1000) / 200 = 5 and (0 - 400) / 200 = -2.
    CHECK(transform.at(0, 0) == doctest::Approx(1 / 200.0f));
    CHECK(transform.at(2, 2) == doctest::Approx(1 / 200.0f));
    CHECK(transform.at(0, 3) == doctest::Approx(5));
    CHECK(transform.at(1, 3) == doctest::Approx(-2));
  }
}

}  // namespace multi_sprite_entity_cases
