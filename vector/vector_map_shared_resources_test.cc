/*
 * Checks the shared map resources against a real context. The parity arithmetic is checked on
 * fixed cases. Stencil states are checked by drawing two neighbouring tiles. The eager states and
 * indoor styles are read back, and the road mipmap chain is sampled through a small alpha-to-grey
 * program. One case hides a bundle name to show how a missing level is filled. Sprite atlas
 * descriptors are checked against their images. The cache and its slot are driven with a recording
 * atlas factory, so that the atlases they build can be inspected.
 */
#include "vector/vector_map_shared_resources.h"

#include <doctest/doctest.h>

#include <array>
#include <set>
#include <string>

#include "renderer/builtin_shader_states.h"
#include "renderer/gl_render_test_support.h"
#include "tiles/model_style.h"
#include "tiles/style_table.h"
#include "tiles/tile_coords.h"
#include "vector/mipmapped_texture.h"
#include "vector/vector_map_shared_resource_cache.h"
#include "vector/vector_map_test_resources.h"

namespace vector_map_shared_resources_cases {

using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::vector::AlphaPlane;
using krvcore::vector::LoadAlphaPlane;
using renderer_gl_test::Pixel;
using renderer_gl_test::ScopedKRVContext;
using renderer_gl_test::ScopedRenderFramebuffer;


namespace {

// Draws a texture's alpha as grey through a program of the test's own, so that what the
// texture holds is read back without any of the map's programs.
class AlphaAsGrey {
 public:
  // The vertex stage passes the position and texture coordinate through; the fragment stage copies
  // the sampled alpha into red, green and blue.
  AlphaAsGrey() {
    const char* vs =
        "attribute vec4 aPosition; attribute vec2 aTextureCoord; varying vec2 v;\n"
        "void main() { gl_Position = aPosition; v = aTextureCoord; }\n";
    const char* fs =
        "precision mediump float; uniform sampler2D s; varying vec2 v;\n"
        "void main() { float a = texture2D(s, v).a; gl_FragColor = vec4(a, a, a, 1.0); }\n";
    program_ = glCreateProgram();
    for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
      GLuint shader = glCreateShader(type);
      glShaderSource(shader, 1, &source, nullptr);
      glCompileShader(shader);
      glAttachShader(program_, shader);
      // Deleting after attaching only flags the shader; GL keeps it alive while the program holds
      // it.
      glDeleteShader(shader);
    }
    // Attribute locations take effect only at link time, so they are bound before glLinkProgram.
    glBindAttribLocation(program_, 0, "aPosition");
    glBindAttribLocation(program_, 4, "aTextureCoord");
    glLinkProgram(program_);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    // A compile error shows up here as a failed link, which stops the test before any draw.
    REQUIRE(linked == GL_TRUE);
  }
  ~AlphaAsGrey() { glDeleteProgram(program_); }
  // Uses texture unit 0, which the fragment shader's sampler reads when it is left at its default.
  void Draw(krvcore::renderer::GLState* gl, GLuint texture) {
    gl->UseProgram(program_);
    gl->ActiveTexture(GL_TEXTURE0);
    gl->BindTexture(texture);
    renderer_gl_test::DrawQuad(-1, -1, 1, 1);
  }

 private:
  GLuint program_ = 0;
};

// Hides some names of the bundle, as a damaged installation would.
class HidingFinder : public krvcore::renderer::ResourceFinder {
 public:
  HidingFinder(std::shared_ptr<const krvcore::renderer::ResourceFinder> inner,
               std::set<std::string> hidden)
      : inner_(std::move(inner)), hidden_(std::move(hidden)) {}
  std::optional<std::string> PathForResourceName(const std::string& name,
                                                 const std::string& extension) const override {
    // Hidden names look absent; every other name goes to the inner finder.
    if (hidden_.count(name) != 0) return std::nullopt;
    return inner_->PathForResourceName(name, extension);
  }

 private:
  std::shared_ptr<const krvcore::renderer::ResourceFinder> inner_;
  std::set<std::string> hidden_;
};

}  // namespace

TEST_CASE("Tiles get stencil references by the parity of x, y and zoom") {
  struct Case {
    int32_t zoom, x, y;
    int32_t index;
    uint32_t tile, indoor_anim;
  };
  // Example row {3, 5, 6}: x = 5 is odd (1), y = 6 is even (0) and zoom 3 is odd (4), so the index
  // is 5. Tile bits give 2 | 8 = 10 and indoor-animation bits give 16 | 64 = 80.
  const Case cases[] = {{0, 0, 0, 0, 0, 0}, {1, 1, 1, 7, 14, 112}, {3, 4, 6, 4, 8, 64},
                        {3, 5, 6, 5, 10, 80}, {2, 2, 3, 2, 4, 32}};
  for (const Case& c : cases) {
    const int32_t index = KRVTileStencilParityIndex(c.x, c.y, c.zoom);
    CHECK(index == c.index);
    CHECK(KRVStencilReferenceForParityIndex(index, kTileStencilBits) == c.tile);
    CHECK(KRVStencilReferenceForParityIndex(index, kIndoorAnimStencilBits) == c.indoor_anim);
  }
}

TEST_CASE("Shared resources: neighbouring tiles are each drawn only inside their own stencil") {
  ScopedKRVContext context;
  ScopedRenderFramebuffer framebuffer(context.state(), 64, 64);
  KRVVectorMapSharedResources resources(vector_test::CoreBundleFinder());
  const KRVTileCoords left(3, 4, 6);
  const KRVTileCoords right(3, 5, 6);
  // The two coordinates differ by one in a single place, so exactly one parity bit differs and the
  // two tiles get different references.
  REQUIRE(resources.checkTileStencilForTileCoords(left) !=
          resources.checkTileStencilForTileCoords(right));
  auto shader = MakeReffed<krvcore::renderer::ColoredShaderState>();
  REQUIRE(shader->WillStartUsingResource());
  // Draws one quad in a flat colour with the given stencil state current around it; x0 and x1 are
  // clip-space edges.
  auto draw = [&](krvcore::renderer::EntityState* stencil, float x0, float x1,
                  krvcore::math::Vector4f color) {
    shader->set_color(color);
    shader->PreDraw(nullptr, nullptr);
    shader->CopyDataToGL(nullptr, nullptr, krvcore::math::Matrix4f::Identity(), nullptr);
    stencil->PreDraw(nullptr, nullptr);
    renderer_gl_test::DrawQuad(x0, -1, x1, 1);
    stencil->PostDraw(nullptr, nullptr);
    shader->PostDraw(nullptr, nullptr);
  };
  // Each tile's mask covers its own half; each tile's features cover the whole framebuffer.
  draw(resources.writeTileStencilForTileCoords(left).get(), -1, 0, {0, 0, 0, 1});
  draw(resources.writeTileStencilForTileCoords(right).get(), 0, 1, {0, 0, 0, 1});
  // Both check passes cover the whole framebuffer. Green is drawn last, so without the stencil it
  // would also cover the left half.
  draw(resources.checkTileStencilForTileCoords(left).get(), -1, 1, {1, 0, 0, 1});
  draw(resources.checkTileStencilForTileCoords(right).get(), -1, 1, {0, 1, 0, 1});
  // Column 10 lies in the left half and column 54 in the right half of the 64-pixel width.
  CHECK(Pixel(10, 32) == std::array<uint8_t, 4>{255, 0, 0, 255});
  CHECK(Pixel(54, 32) == std::array<uint8_t, 4>{0, 255, 0, 255});
  shader->DidStopUsingResource();
}

TEST_CASE("Shared resources: eager states and built-in indoor styles") {
  ScopedKRVContext context;
  KRVVectorMapSharedResources resources(vector_test::CoreBundleFinder());
  CHECK(resources.basicBlend()->source() == GL_SRC_ALPHA);
  CHECK(resources.premultipliedAlphaBlend()->source() == GL_ONE);
  CHECK(resources.offsetPolygonStates().size() == 4);
  // The pool capacity is read back as the class constant, unchanged.
  CHECK(resources.texturePool()->capacity() == 0x500000);
  CHECK(resources.whiteTextureState()->texture() != 0);
  CHECK(resources.whiteTextureState()->wrap_s() == GL_CLAMP_TO_EDGE);
  // Zoom 17 lies within the table's zooms 14 to 21, so the outline must resolve.
  auto outline = resources.indoorOutlineStyleTable()->styleForStylingID(
      resources.indoorOutlineStylingID(), 17);
  REQUIRE(outline != nullptr);
  REQUIRE(outline->strokes().size() == 1);
  CHECK(outline->strokes()[0].color_ == 0xFFE8780A);
  CHECK(outline->strokes()[0].width_eighths_ == 12);
  CHECK(resources.indoorStencilStyle()->fillColors() == std::vector<uint32_t>{0xFF282828});
  CHECK(resources.indoorShadowStyle()->fillColors() == std::vector<uint32_t>{0x40000000});
  CHECK(resources.routeTextureState() != nullptr);
  // A second call returns the cached state, the same pointer, rather than loading the image again.
  CHECK(resources.routeTextureState() == resources.routeTextureState());
  CHECK(resources.routeDimTextureState() != resources.routeTextureState());
}

TEST_CASE("The road texture holds the nine alpha levels, level 0 from road_256-64") {
  ScopedKRVContext context;
  KRVVectorMapSharedResources resources(vector_test::CoreBundleFinder());
  auto road = resources.roadTextureState();
  REQUIRE(road != nullptr);
  // The road texture is cached like the route textures.
  CHECK(road == resources.roadTextureState());
  // Level 0 is 256 x 64, so the nine levels halve down to 1 x 1: 128x32, 64x16, 32x8, 16x4, 8x2,
  // 4x1, 2x1, 1x1.
  CHECK(road->width() == 256);
  CHECK(road->height() == 64);
  const std::optional<AlphaPlane> level0 =
      LoadAlphaPlane(*vector_test::CoreBundleFinder(), "road_256-64", "png");
  const std::optional<AlphaPlane> level8 =
      LoadAlphaPlane(*vector_test::CoreBundleFinder(), "road_1-1", "png");
  REQUIRE(level0.has_value());
  REQUIRE(level8.has_value());
  AlphaAsGrey program;
  SUBCASE("drawn one texel per pixel, level 0 shows") {
    ScopedRenderFramebuffer framebuffer(context.state(), 256, 64);
    program.Draw(context.state(), road->texture());
    for (auto [x, y] : {std::pair{128, 40}, std::pair{70, 50}, std::pair{64, 60}, std::pair{10, 10}}) {
      // The quad's texture coordinates start at the framebuffer's first row, which therefore
      // shows the image's first row.
      const uint8_t expected = level0->alpha[static_cast<size_t>(y) * 256 + x];
      // The epsilon is relative, 2%, which absorbs rounding between the stored alpha and the
      // colour read back.
      CHECK(static_cast<int>(Pixel(x, y)[0]) == doctest::Approx(expected).epsilon(0.02));
    }
  }
  // With the trilinear min filter, a full-screen quad squeezed into one pixel samples the last
  // level. A match with road_1-1 means the ninth level was uploaded.
  SUBCASE("drawn into one pixel, the 1 x 1 level shows: the chain is complete") {
    ScopedRenderFramebuffer framebuffer(context.state(), 1, 1);
    program.Draw(context.state(), road->texture());
    CHECK(static_cast<int>(Pixel(0, 0)[0]) == doctest::Approx(level8->alpha[0]).epsilon(0.02));
  }
}

TEST_CASE("A road level that cannot be found is filled from the level above") {
  ScopedKRVContext context;
  auto finder = std::make_shared<HidingFinder>(vector_test::CoreBundleFinder(),
                                               std::set<std::string>{"road_1-1"});
  // A three-level chain ending in the hidden name, so the missing level is the last one.
  const std::vector<std::string> names{"road_4-1", "road_2-1", "road_1-1"};
  const krvcore::vector::MipmappedTexture texture = krvcore::vector::LoadMipmappedAlphaTexture(
      *finder, "Road Texture", names, "png", GL_LINEAR_MIPMAP_LINEAR);
  REQUIRE(texture.name != 0);
  const std::optional<AlphaPlane> level1 = LoadAlphaPlane(*finder, "road_2-1", "png");
  REQUIRE(level1.has_value());
  // Level 1 is 2 x 1, so downscaling it gives the 1 x 1 level that stands in for the hidden one.
  const AlphaPlane filled = krvcore::vector::DownscaleAlphaPlane(*level1);
  CHECK(filled.width == 1);
  CHECK(filled.height == 1);
  // Two texels are averaged with rounding up at halves. Example: alphas 100 and 51 give (151 + 1)
  // / 2 = 76.
  CHECK(filled.alpha[0] == (level1->alpha[0] + level1->alpha[1] + 1) / 2);
  ScopedRenderFramebuffer framebuffer(context.state(), 1, 1);
  AlphaAsGrey program;
  program.Draw(context.state(), texture.name);
  CHECK(static_cast<int>(Pixel(0, 0)[0]) == doctest::Approx(filled.alpha[0]).epsilon(0.02));
  // The texture was made outside any TextureState, so the test deletes it itself.
  krvcore::renderer::GLState::DeleteTextures(1, &texture.name);
}

namespace {

// Stands for the labelling side's atlas: remembers what it was made from.
class RecordedAtlas : public krvcore::base::ReferenceCounted {
 public:
  // Keeps the descriptor's address, so the tests can tell which scale table the cache chose.
  RecordedAtlas(std::string name, const krvcore::vector::KRVSpriteAtlasDescriptor* descriptor)
      : name(std::move(name)), descriptor(descriptor) {}
  const std::string name;
  const krvcore::vector::KRVSpriteAtlasDescriptor* descriptor;
};

}  // namespace

TEST_CASE("Sprite atlases: descriptors by scale, kept by name, tables inside their images") {
  using namespace krvcore::vector;
  // The checked scales are 1.0 and 1.5 giving 1x, 2.9 giving 2x and 3.0 giving 3x; the result is
  // compared by address.
  SUBCASE("scale picks the table") {
    CHECK(&SpriteAtlasForScale(1.0, kKRVSpritesTextureAtlas_1x, kKRVSpritesTextureAtlas_2x,
                               kKRVSpritesTextureAtlas_3x) == &kKRVSpritesTextureAtlas_1x);
    CHECK(&SpriteAtlasForScale(1.5, kKRVSpritesTextureAtlas_1x, kKRVSpritesTextureAtlas_2x,
                               kKRVSpritesTextureAtlas_3x) == &kKRVSpritesTextureAtlas_1x);
    CHECK(&SpriteAtlasForScale(2.9, kKRVSpritesTextureAtlas_1x, kKRVSpritesTextureAtlas_2x,
                               kKRVSpritesTextureAtlas_3x) == &kKRVSpritesTextureAtlas_2x);
    CHECK(&SpriteAtlasForScale(3.0, kKRVSpritesTextureAtlas_1x, kKRVSpritesTextureAtlas_2x,
                               kKRVSpritesTextureAtlas_3x) == &kKRVSpritesTextureAtlas_3x);
  }
  // Each descriptor's rectangles must all cut one image of the size the descriptor names, and each
  // must cover drawn pixels.
  SUBCASE("every rectangle lies inside its PNG, whose size the descriptor gives") {
    const KRVSpriteAtlasDescriptor* all[] = {
        &kKRVSpritesTextureAtlas_1x,           &kKRVSpritesTextureAtlas_2x,
        &kKRVSpritesTextureAtlas_3x,           &kKRVNavSpritesTextureAtlas_1x,
        &kKRVNavSpritesTextureAtlas_2x,        &kKRVNavSpritesTextureAtlas_3x,
        &kKRVNavNightModeSpritesTextureAtlas_1x, &kKRVNavNightModeSpritesTextureAtlas_2x,
        &kKRVNavNightModeSpritesTextureAtlas_3x};
    for (const KRVSpriteAtlasDescriptor* d : all) {
      const std::optional<AlphaPlane> image =
          LoadAlphaPlane(*vector_test::CoreBundleFinder(), d->items[0].image, "png");
      REQUIRE(image.has_value());
      CHECK(static_cast<uint32_t>(image->width) == d->width);
      CHECK(static_cast<uint32_t>(image->height) == d->height);
      for (uint64_t i = 0; i < d->count; ++i) {
        const KRVSpriteAtlasItem& item = d->items[i];
        CHECK(std::string(item.image) == d->items[0].image);
        // Right and bottom edges may reach the image edge but not go past it.
        CHECK(item.x + item.width <= image->width);
        CHECK(item.y + item.height <= image->height);
        // The sprite's centre is drawn.
        CHECK(image->alpha[static_cast<size_t>(item.y + item.height / 2) * image->width + item.x +
                           item.width / 2] > 0);
      }
    }
    // These entries are fixed values, so a table whose count or order changes fails here.
    CHECK(kKRVSpritesTextureAtlas_1x.count == 15);
    CHECK(std::string(kKRVSpritesTextureAtlas_1x.items[3].name) == "KRVSpritesMeasle_a");
    CHECK(kKRVSpritesTextureAtlas_1x.items[3].y == 222);
    CHECK(std::string(kKRVNavNightModeSpritesTextureAtlas_2x.items[1].name) ==
          "KRVNavNightModeSpritesChevron_navigation_disc_night");
  }
  // The cache keys by name only. After a first call at scale 2.0, a later call at 3.0 gets the
  // same 2x atlases, and the factory runs once per name.
  SUBCASE("the first scale asked for a name wins") {
    ScopedKRVContext context;
    int made = 0;
    KRVVectorMapSharedResourceCache<RecordedAtlas> cache(
        vector_test::CoreBundleFinder(),
        [&](const std::string& name, const KRVSpriteAtlasDescriptor& descriptor,
            const krvcore::renderer::ResourceFinder&) {
          ++made;
          return MakeReffed<RecordedAtlas>(name, &descriptor);
        });
    auto first = cache.spritesForScale(2.0);
    REQUIRE(first.size() == 3);
    CHECK(first[0]->name == "KRVSprites");
    CHECK(first[1]->name == "KRVNavSprites");
    // Scale 2.0 picked the 2x table for each name.
    CHECK(first[2]->descriptor == &kKRVNavNightModeSpritesTextureAtlas_2x);
    auto second = cache.spritesForScale(3.0);
    CHECK(second[0] == first[0]);
    // The stored atlas keeps the 2x descriptor from the first request even though 3.0 was asked
    // for.
    CHECK(second[0]->descriptor == &kKRVSpritesTextureAtlas_2x);
    // Three names, one factory call each, across both calls.
    CHECK(made == 3);
  }
  SUBCASE("the service graph's slot makes one cache") {
    ScopedKRVContext context;
    KRVVectorMapSharedResourceCacheSlot<RecordedAtlas> slot;
    // No cache exists until ensure or adopt makes or takes one.
    CHECK(slot.current() == nullptr);
    auto factory = [](const std::string& name, const KRVSpriteAtlasDescriptor& d,
                      const krvcore::renderer::ResourceFinder&) {
      return MakeReffed<RecordedAtlas>(name, &d);
    };
    auto cache = slot.ensure(vector_test::CoreBundleFinder(), factory);
    CHECK(slot.ensure(vector_test::CoreBundleFinder(), factory) == cache);
    // A cache already exists, so adopt ignores its argument, even null, and returns the kept one.
    CHECK(slot.adopt(nullptr) == cache);
  }
}

}  // namespace vector_map_shared_resources_cases
