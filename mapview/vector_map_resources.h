#pragma once

#include <memory>
#include <vector>

#include "base/reffed_ptr.h"
#include "labels/generated_texture_atlas.h"
#include "platform/foundation/run_loop.h"
#include "renderer/fixed_function_states.h"
#include "vector/vector_map_resources.h"

class KRVIOSGLContext;

// What the map view needs of vector drawing's resources. Each map's own resources are vector
// drawing's `KRVVectorMapResources`, made with its first renderer and kept for the view's life;
// the view only makes them, keeps them and hands them to its providers.

// The resources shared by every map of the process.
class KRVSharedResources {
 public:
  virtual ~KRVSharedResources() = default;
  // Source-over blending of premultiplied colour.
  virtual krvcore::base::reffed_ptr<krvcore::renderer::BlendState> basicBlend() const = 0;
  // Vector drawing's shared resources, which tiles draw with; none in maps that draw no tiles.
  virtual std::shared_ptr<KRVVectorMapSharedResources> vectorMapSharedResources() const {
    return nullptr;
  }
};

// The shared sprite and texture-atlas cache, which also makes each map's own resources.
class KRVSharedResourceCache {
 public:
  virtual ~KRVSharedResourceCache() = default;
  virtual std::shared_ptr<KRVSharedResources> resources() const = 0;
  // The sprite sheets drawn for a screen scale, in registration order.
  virtual std::vector<krvcore::base::reffed_ptr<krvcore::vector::KRVGeneratedTextureAtlas>>
  spritesForScale(double scale) = 0;
  // A map's own resources for its GL context and rendering thread.
  virtual std::shared_ptr<KRVVectorMapResources> makeVectorMapResources(
      const std::shared_ptr<KRVIOSGLContext>& context,
      const std::shared_ptr<platform::RunLoop>& renderingThread) = 0;
};
