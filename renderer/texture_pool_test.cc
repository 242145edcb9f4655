/*
 * Runs the pool against a real GL context. The tests check that names are reused per signature
 * with the last one released coming back first, and that double or unknown releases are ignored.
 * They also cover clear() orphaning names still in use, least-recently-released eviction and
 * PooledTextureState taking and returning names. Deletions are counted through
 * GLState::RecycledTextureCount.
 */
#include "renderer/texture_pool.h"

#include <doctest/doctest.h>

#include <memory>
#include <set>
#include <vector>

#include "renderer/gl_render_test_support.h"
#include "renderer/texture_state_pooled.h"

namespace texture_pool_cases {

using namespace krvcore::renderer;
using krvcore::base::MakeReffed;
using krvcore::vector::PooledTextureState;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;

namespace {
const ImageDataSignature kTile(256, 256, GL_RGBA, GL_UNSIGNED_BYTE);
const ImageDataSignature kSmall(64, 64, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
// The eviction test expects twenty idle kTile textures to fill exactly this capacity.
constexpr uint64_t kFiveMiB = 5242880;
}  // namespace

TEST_CASE("GL pool reuses names by shape and never shares one") {
  ScopedKRVContext scope;
  KRVTexturePool pool(kFiveMiB);
  bool is_new = false;
  const uint32_t a = pool.getTextureIDForSignature(kTile, &is_new);
  CHECK(is_new);
  const uint32_t b = pool.getTextureIDForSignature(kTile, &is_new);
  const uint32_t c = pool.getTextureIDForSignature(kSmall, &is_new);
  // Every name handed out is distinct, even across shapes.
  CHECK(std::set<uint32_t>{a, b, c}.size() == 3);

  pool.releaseTextureID(a);
  pool.releaseTextureID(b);
  // c is still in use, so only a and b count toward the footprint.
  CHECK(pool.currentFootprint() == 2 * kTile.byte_size);
  SUBCASE("last released comes back first, only for its shape") {
    // The idle tile names are not handed across shapes, so kSmall gets a fresh name.
    CHECK(pool.getTextureIDForSignature(kSmall, &is_new) != b);
    CHECK(is_new);
    CHECK(pool.getTextureIDForSignature(kTile, &is_new) == b);
    CHECK_FALSE(is_new);
    CHECK(pool.currentFootprint() == kTile.byte_size);
  }
  SUBCASE("a second release of an idle name is ignored") {
    // A duplicate idle entry for b would let first and second come out as the same name.
    pool.releaseTextureID(b);
    pool.releaseTextureID(12345678);  // never handed out
    CHECK(pool.idleCountForSignature(kTile) == 2);
    CHECK(pool.currentFootprint() == 2 * kTile.byte_size);
    const uint32_t first = pool.getTextureIDForSignature(kTile, &is_new);
    const uint32_t second = pool.getTextureIDForSignature(kTile, &is_new);
    CHECK(first != second);
  }
  SUBCASE("clear deletes idle names and orphans the ones in use") {
    const size_t recycled = GLState::RecycledTextureCount();
    pool.clear();
    CHECK(pool.currentFootprint() == 0);
    CHECK(pool.idleCountForSignature(kTile) == 0);
    // Only the two idle names, a and b, are deleted; c stays alive for its owner.
    CHECK(GLState::RecycledTextureCount() == recycled + 2);
    // c is still drawn by its owner: no one else may get it until it is released.
    for (int i = 0; i < 3; ++i) CHECK(pool.getTextureIDForSignature(kSmall, &is_new) != c);
    const size_t before_release = GLState::RecycledTextureCount();
    // c is an orphan now, so its release deletes it instead of pooling it.
    pool.releaseTextureID(c);
    CHECK(GLState::RecycledTextureCount() == before_release + 1);
    CHECK(pool.idleCountForSignature(kSmall) == 0);
    // After the orphan's deletion the pool knows nothing of c, so this release does nothing.
    pool.releaseTextureID(c);  // no longer known
    CHECK(pool.currentFootprint() == 0);
  }
}

TEST_CASE("GL pool evicts the least recently released shape first") {
  ScopedKRVContext scope;
  KRVTexturePool pool(kFiveMiB);
  bool is_new = false;
  const uint32_t small = pool.getTextureIDForSignature(kSmall, &is_new);
  std::vector<uint32_t> tiles;
  for (int i = 0; i < 21; ++i) tiles.push_back(pool.getTextureIDForSignature(kTile, &is_new));
  pool.releaseTextureID(small);
  for (int i = 0; i < 20; ++i) pool.releaseTextureID(tiles[i]);
  // The twentieth tile release pushes the footprint over by kSmall's size. kSmall's signature is
  // at the LRU head, so its one name is the one evicted.
  CHECK(pool.idleCountForSignature(kSmall) == 0);  // the older shape went first
  CHECK(pool.idleCountForSignature(kTile) == 20);
  CHECK(pool.currentFootprint() == kFiveMiB);
  // One over: the shape loses its most recently pooled name, which is the one just released.
  const size_t recycled = GLState::RecycledTextureCount();
  // cleanUp first finds kSmall's signature empty and drops it, then evicts from kTile.
  pool.releaseTextureID(tiles[20]);
  CHECK(pool.idleCountForSignature(kTile) == 20);
  CHECK(pool.currentFootprint() == kFiveMiB);
  CHECK(GLState::RecycledTextureCount() == recycled + 1);
  // With tiles[20] deleted, tiles[19] is back on top of the stack.
  CHECK(pool.getTextureIDForSignature(kTile, &is_new) == tiles[19]);
}

TEST_CASE("GL pool textured states take and give back names") {
  ScopedKRVContext scope;
  auto pool = std::make_shared<KRVTexturePool>(kFiveMiB);
  auto red = MakeReffed<MutableImageData>(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, true, false);
  auto green = MakeReffed<MutableImageData>(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, true, false);
  // Each 2 x 2 RGBA image has 16 bytes: red sets the R and A bytes of every pixel, and green sets
  // the G and A bytes.
  for (size_t i = 0; i < 16; i += 4) {
    red->pixels()[i] = 255;
    red->pixels()[i + 3] = 255;
    green->pixels()[i + 1] = 255;
    green->pixels()[i + 3] = 255;
  }
  auto first = MakeReffed<PooledTextureState>(pool, red, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  const uint32_t name = first->texture();
  REQUIRE(name != 0);
  // Dropping the only reference to the state returns its name to the pool as idle.
  first.reset();
  CHECK(pool->idleCountForSignature(red->GetSignature()) == 1);

  auto second = MakeReffed<PooledTextureState>(pool, green, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  CHECK(second->texture() == name);  // reused, its pixels replaced by a sub-image upload
  // The test reads back through a framebuffer attachment to show that green replaced red in the
  // reused texture.
  GLuint framebuffer = 0;
  scope.state()->GenFramebuffers(1, &framebuffer);
  scope.state()->BindFramebuffer(framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  REQUIRE(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE);
  CHECK(Pixel(1, 1) == std::array<uint8_t, 4>{0, 255, 0, 255});
  scope.state()->BindFramebuffer(0);
  scope.state()->DeleteFramebuffers(1, &framebuffer);

  SUBCASE("a failed upload gives the name back") {
    // A width one past the maximum makes the upload fail. The state then reports no texture, and
    // the name it took sits idle under the too-wide signature.
    const int32_t too_wide = GLState::GetMaxTextureSize() + 1;
    auto failed = MakeReffed<PooledTextureState>(
        pool, MakeReffed<EmptyImageData>(too_wide, 1, GL_RGBA, GL_UNSIGNED_BYTE, true),
        GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    CHECK(failed->texture() == 0);
    CHECK(pool->idleCountForSignature(ImageDataSignature(too_wide, 1, GL_RGBA, GL_UNSIGNED_BYTE)) ==
          1);
  }
  SUBCASE("a state that outlives its pool recycles its own name") {
    const size_t recycled = GLState::RecycledTextureCount();
    // The test expects no deletion while second still uses the name, and exactly one deletion once
    // second is gone.
    pool.reset();
    CHECK(GLState::RecycledTextureCount() == recycled);  // still drawn, not deleted
    second.reset();
    CHECK(GLState::RecycledTextureCount() == recycled + 1);
  }
}

}  // namespace texture_pool_cases
