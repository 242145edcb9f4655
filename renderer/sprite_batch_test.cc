#include "renderer/sprite_batch.h"

#include <doctest/doctest.h>

#include <random>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/fixed_function_states.h"
#include "renderer/sprite_test_support.h"
#include "renderer/sprite_vertex_data.h"

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::math::Matrix4f;
using krvcore::renderer::AdjustableTextureShaderState;
using krvcore::renderer::BlendState;
using krvcore::renderer::CreateSpriteVertexDataFromAtlas;
using krvcore::renderer::Entity;
using krvcore::renderer::EntityState;
using krvcore::renderer::kPassTransparent;
using krvcore::renderer::TextureShaderState;
using krvcore::renderer::TextureState;
using sprite_test::Atlas;
using sprite_test::kBlue;
using sprite_test::kGreen;
using sprite_test::kRed;
using sprite_test::kYellow;
using sprite_test::RGBA;

namespace {

// Two 16 x 16 atlases of four 8 x 8 squares each: red, green, blue and yellow at half
// coverage in the first, the same colours at full coverage in the second.
struct BatchScene : sprite_test::SpriteScene {
  std::vector<reffed_ptr<TextureState>> atlases;
  std::vector<reffed_ptr<Entity>> entities;

  BatchScene() {
    for (uint8_t alpha : {uint8_t{128}, uint8_t{255}}) {
      Atlas atlas(16, 16);
      const RGBA colours[] = {kRed, kGreen, kBlue, kYellow};
      for (int i = 0; i < 4; ++i) {
        RGBA c = colours[i];
        for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(c[k] * alpha / 255);
        c[3] = alpha;
        atlas.Paint({(i % 2) * 8, (i / 2) * 8, 8, 8}, c);
      }
      atlases.push_back(atlas.Upload(GL_LINEAR));
    }
  }

  // A sprite of a square of an atlas, `size` pixels wide, turned by `angle` about its centre at
  // (x, y) pixels from the target, drawn with its own blend and shader states as markers are.
  reffed_ptr<Entity> Add(int atlas, int square, float x, float y, float size, float angle,
                         reffed_ptr<EntityState> shader = nullptr) {
    auto entity = MakeReffed<Entity>();
    // Texture rows count from the bitmap's top, regions from the bottom.
    entity->SetVertexData(
        CreateSpriteVertexDataFromAtlas({16, 16}, {(square % 2) * 8.0f, 8 - (square / 2) * 8.0f},
                                        {8, 8}, {0, 0}, 0, 0, 8, "square"),
        kPassTransparent);
    entity->SetState(atlases[atlas], kPassTransparent);
    entity->SetState(MakeReffed<BlendState>(GL_ONE, GL_ONE_MINUS_SRC_ALPHA), kPassTransparent);
    entity->SetState(shader ? shader : MakeReffed<AdjustableTextureShaderState>(true),
                     kPassTransparent);
    // One model unit is 64 pixels; the quad is one unit wide before this scale.
    Matrix4f m;
    m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = size / 64;
    m.at(0, 3) = x / 64;
    m.at(1, 3) = y / 64;
    entity->SetTransform(m.RotatedZ(angle));
    renderer.AddEntity(entity);
    entities.push_back(entity);
    return entity;
  }

  // The frame drawn with runs batched and drawn sprite by sprite; both must have the same
  // pixels. Returns the batched frame; `batched` is how many batched calls it made.
  std::vector<uint8_t> DrawBothWays(uint64_t* batched) {
    const uint64_t before = renderer.sprite_batch().batched_draws();
    Draw();
    *batched = renderer.sprite_batch().batched_draws() - before;
    const std::vector<uint8_t> frame = pixels;
    renderer.sprite_batch().set_enabled(false);
    Draw();
    renderer.sprite_batch().set_enabled(true);
    CHECK(renderer.sprite_batch().batched_draws() - before == *batched);
    size_t differing = 0;
    for (size_t i = 0; i < pixels.size(); ++i) differing += frame[i] != pixels[i];
    CHECK(differing == 0);
    return frame;
  }
};

}  // namespace

TEST_CASE_FIXTURE(BatchScene, "Sprites of interleaved textures keep their drawing order") {
  // Three squares on one spot: atlas 0, atlas 1, atlas 0 again. Batching by texture instead of
  // by consecutive runs would put the first and last together, under or over the middle one.
  Add(0, 0, 0, 0, 16, 0);
  Add(1, 1, 0, 0, 16, 0);
  Add(0, 2, 0, 0, 16, 0);
  // Two more of atlas 1 beside them form a run of their own.
  Add(1, 0, 16, 16, 8, 0);
  Add(1, 3, 20, 16, 8, 0);
  uint64_t batched = 0;
  DrawBothWays(&batched);
  CHECK(batched == 1);
  // Half-covering blue over opaque green: (0, 128, 128) of premultiplied blue plus half the green.
  const RGBA top = At(32, 32);
  CHECK(top[0] == 0);
  CHECK(top[1] > 120);
  CHECK(top[1] < 135);
  CHECK(top[2] > 120);
  CHECK(top[2] < 135);
  CHECK(At(45, 48) == kRed);
  CHECK(At(53, 48) == kYellow);
  CHECK(At(50, 48) == kYellow);
}

TEST_CASE_FIXTURE(BatchScene, "Batched sprites draw the pixels of sprites drawn one by one") {
  // Sprites at fractions of a pixel, turned and scaled, overlapping, under a tilted and turned
  // camera, in runs broken by a texture change, a faded sprite and a shared plain shader.
  camera->Look(center, 6400, 0.3, 0.5);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-30, 30), size(4, 20), angle(-3.2f, 3.2f);
  std::uniform_int_distribution<int> pick(0, 3);
  auto faded = MakeReffed<AdjustableTextureShaderState>(true);
  faded->set_alpha(0.5f);
  auto plain = MakeReffed<TextureShaderState>();
  for (int i = 0; i < 300; ++i) {
    reffed_ptr<EntityState> shader;
    if (i % 50 == 17) shader = faded;
    if (i >= 200) shader = plain;
    Add(i % 40 < 25 ? 0 : 1, pick(random), place(random), place(random), size(random),
        angle(random), shader);
  }
  uint64_t batched = 0;
  DrawBothWays(&batched);
  CHECK(batched > 5);

  SUBCASE("in runs longer than the batch") {
    renderer.sprite_batch().set_max_sprites(7);
    DrawBothWays(&batched);
    CHECK(batched > 300 / 7);
  }
  SUBCASE("with sprites removed and moved") {
    for (size_t i = 0; i < entities.size(); i += 3) renderer.RemoveEntity(entities[i]);
    for (size_t i = 1; i < entities.size(); i += 3) {
      Matrix4f m = entities[i]->Transform();
      m.at(0, 3) += 0.01f;
      entities[i]->SetTransform(m);
    }
    DrawBothWays(&batched);
    CHECK(batched > 5);
  }
}

TEST_CASE_FIXTURE(BatchScene, "A run cut into batches keeps the order of its sprites") {
  // Twelve opaque squares on one spot, one run of one atlas: the last drawn shows.
  for (int i = 0; i < 12; ++i) Add(1, i % 4, 0, 0, 16, 0);
  for (size_t most : {size_t{2}, size_t{5}, size_t{12}, size_t{4096}}) {
    CAPTURE(most);
    renderer.sprite_batch().set_max_sprites(most);
    uint64_t batched = 0;
    DrawBothWays(&batched);
    CHECK(batched == (12 + most - 1) / most);
    CHECK(At(32, 32) == kYellow);
  }
}
