// Image tiles built on worker threads, each with a context borrowed from the pool as the tile
// provider's queue borrows one, while the main thread draws and presents frames of other image
// tiles and swaps the new ones in: the way the satellite map starts, when the first imagery
// tiles come in while the map is already drawing. The software driver's texture uploads look
// into every context's queued drawing; an upload that overlapped a frame read what that frame
// was freeing and brought the process down.

#include <doctest/doctest.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gl/gl_layer.h"
#include "renderer/block_based_behavior.h"
#include "renderer/entity_renderer.h"
#include "renderer/gl_context_pool.h"
#include "renderer/gl_render_target.h"
#include "renderer/gl_render_test_support.h"
#include "renderer/krvx_time.h"
#include "renderer/sorted_render_bin.h"
#include "tests/support/case_in_copy.h"
#include "renderer/vector_map_passes.h"
#include "vector/camera.h"
#include "vector/gl_image_tile.h"
#include "vector/gl_tile_provider_test_support.h"
#include "vector/tile_transform_test_support.h"
#include "vector/vector_map_entity.h"
#include "vector/vector_map_resources.h"
#include "vector/vector_map_test_resources.h"

namespace gl_image_tile_upload_cases {

using namespace gl_tile_provider_test;
using krvcore::base::kAdoptRef;
using krvcore::base::MakeReffed;
using krvcore::base::reffed_ptr;
using krvcore::renderer::ios::GLRenderTarget;
using renderer_gl_test::ScopedKRVContext;
namespace passes = krvcore::renderer::KRVVectorMap;

namespace {

// The view: a zoom-10 tile seen from straight above at zoom 11 fills it, and its 8 × 8 zoom-13
// descendants tile it, each drawn over a 64-pixel square.
constexpr int kViewSize = 512;
constexpr int kGrid = 8;
constexpr int kCells = kGrid * kGrid;
constexpr int kParentX = 300, kParentY = 400;
// Imagery tiles as the server sends them: 256 pixels square.
constexpr int kTilePixels = 256;
constexpr int kBuilders = 3;
// Tiles swapped into the view before the test ends: several for every cell.
constexpr int kSwaps = 6 * kCells;

// An opaque colour for each tile built, another for the next.
std::array<uint8_t, 3> ColorOf(int serial) {
  return {static_cast<uint8_t>(40 + serial % 200), static_cast<uint8_t>(40 + (serial / 200) % 200),
          static_cast<uint8_t>(60 + (serial * 37) % 150)};
}

Coords CellCoords(int cell) {
  return C(13, kParentX * 8 + cell % kGrid, kParentY * 8 + cell / kGrid);
}

struct BuiltTile {
  int cell;
  std::array<uint8_t, 3> color;
  std::shared_ptr<KRVGLImageTile> tile;
};

// Builds one tile of a cell in a colour, with whatever context is current (a pooled one on the
// builders, the drawing context on the main thread).
BuiltTile Build(const std::shared_ptr<KRVGLTileResources>& resources, int cell, int serial) {
  const auto color = ColorOf(serial);
  auto tile = KRVGLImageTile::imageTileWithImageTile(ImageTile(
      CellCoords(cell), SolidPNG(color[0], color[1], color[2], 255, kTilePixels)));
  tile->buildEntitiesWithTileResources(resources);
  return {cell, color, tile};
}

// The scene: first every cell's tile built on the main thread, then builders making new tiles
// on pooled contexts until the main thread, drawing a frame after each batch it takes from
// them, has swapped in kSwaps of them. Each frame is presented, as a view's is.
void DrawWhileBuildersUpload() {
  ScopedKRVContext context;
  auto layer = std::make_shared<platform::GLLayer>();
  layer->setBounds(platform::Rect(0, 0, kViewSize, kViewSize));
  reffed_ptr<GLRenderTarget> target(new GLRenderTarget(layer, GLRenderTarget::kDepth24,
                                                       GLRenderTarget::kStencil8, kViewSize,
                                                       kViewSize, 1),
                                    kAdoptRef);
  target->set_culling_mode(krvcore::renderer::RenderTarget::kCullNone);
  target->set_depth_test_enabled(false);
  target->SetClearColor({0, 0, 0, 1});
  krvcore::renderer::ios::KRVx_Time clock;
  krvcore::renderer::EntityRenderer renderer{
      &clock, false,
      {new krvcore::renderer::SortedRenderBin(passes::kPassIDRaster,
                                              krvcore::vector::KRVVectorMapEntity::Compare)}};
  const Coords parent = C(10, kParentX, kParentY);
  auto camera = MakeReffed<krvcore::vector::Camera>(
      target, krvcore::vector::CameraPosition(parent->center2D(), 11, 0, 0, 0),
      std::vector<krvcore::renderer::PassID>{passes::kPassIDRaster});
  renderer.AddCamera(camera);
  auto resources = std::make_shared<KRVGLTileResources>(
      std::make_shared<KRVVectorMapSharedResources>(vector_test::CoreBundleFinder()),
      std::make_shared<KRVVectorMapResources>(context.context(), platform::RunLoop::main()));

  // One frame that first swaps the given tiles into their cells.
  std::vector<BuiltTile> shown(kCells);
  auto frame = [&](std::vector<BuiltTile> incoming) {
    renderer.AddBehavior(MakeReffed<krvcore::renderer::ios::BlockBasedBehavior>(
        "tiles", [&, incoming = std::move(incoming)](krvcore::renderer::EntityRenderer* r) {
          for (const BuiltTile& built : incoming) {
            BuiltTile& cell = shown[built.cell];
            if (cell.tile) cell.tile->removeFromRenderer(r, r->current_behavior(), false);
            cell = built;
            cell.tile->applyTransform(
                vector_tile_test::TileUnitsTransform(*cell.tile->coords(), *camera), camera);
            cell.tile->addToRenderer(r, r->current_behavior(), false);
          }
          return true;
        }));
    renderer.Draw(true);
  };

  std::vector<BuiltTile> first;
  for (int cell = 0; cell < kCells; ++cell) first.push_back(Build(resources, cell, cell));
  frame(std::move(first));

  std::mutex mutex;
  std::deque<BuiltTile> ready;
  std::atomic<bool> done{false};
  std::atomic<int> serial{kCells};
  std::vector<std::thread> builders;
  for (int b = 0; b < kBuilders; ++b) {
    builders.emplace_back([&] {
      while (!done) {
        const int n = serial++;
        krvcore::renderer::GLScopedContextFromPool pooled;
        BuiltTile built = Build(resources, n % kCells, n);
        std::lock_guard<std::mutex> hold(mutex);
        ready.push_back(std::move(built));
      }
    });
  }
  int swapped = 0;
  while (swapped < kSwaps) {
    std::vector<BuiltTile> incoming;
    {
      std::lock_guard<std::mutex> hold(mutex);
      while (!ready.empty() && incoming.size() < kGrid) {
        incoming.push_back(std::move(ready.front()));
        ready.pop_front();
      }
    }
    swapped += static_cast<int>(incoming.size());
    frame(std::move(incoming));
  }
  done = true;
  for (std::thread& builder : builders) builder.join();

  // The last frame shows, in every cell, the colour of the tile last swapped into it (within
  // the steps of the tiles' 16-bit texture format). Rows of cells run north to south, top down.
  frame({});
  std::shared_ptr<const platform::GLFrame> picture = layer->lastPresentedFrame();
  REQUIRE(picture != nullptr);
  const int step = kViewSize / kGrid;
  int wrong = 0;
  for (int cell = 0; cell < kCells; ++cell) {
    const uint32_t rgba =
        picture->rgbaAt(cell % kGrid * step + step / 2, cell / kGrid * step + step / 2);
    for (int channel = 0; channel < 3; ++channel) {
      const int value = static_cast<int>(rgba >> (24 - 8 * channel) & 0xFF);
      if (std::abs(value - shown[cell].color[channel]) > 8) {
        ++wrong;
        break;
      }
    }
  }
  CHECK(wrong == 0);
}

constexpr const char kCaseName[] =
    "Image tiles built on pooled contexts while the main thread draws and presents frames arrive "
    "whole and never bring the drawing down";
// Set in the copy of this program that runs the scene.
constexpr const char kSceneVariable[] = "KRV_IMAGE_TILE_UPLOAD_SCENE";

}  // namespace

// The scene runs in a copy of this program started for this test case alone, so that a crash
// fails this test instead of ending the program, with every freed block filled: under the
// address sanitizer freed memory otherwise waits in quarantine with its old bytes, and a driver
// (which the sanitizer does not instrument) reading it would go on unnoticed.
TEST_CASE(kCaseName) {
  if (std::getenv(kSceneVariable) != nullptr) {
    DrawWhileBuildersUpload();
    return;
  }
  // The parent's sanitizer options stay, with freed blocks filled added to them.
  std::string asanOptions = "max_free_fill_size=1048576";
  if (const char* inherited = std::getenv("ASAN_OPTIONS")) {
    asanOptions = std::string(inherited) + ":" + asanOptions;
  }
  const krv_testing::ProgramRun run = krv_testing::RunCaseInCopy(
      kCaseName, {"ASAN_OPTIONS=" + asanOptions, std::string(kSceneVariable) + "=1"});
  const bool passed = WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0;
  if (!passed) MESSAGE(run.output);
  CHECK(passed);
}

}  // namespace gl_image_tile_upload_cases
