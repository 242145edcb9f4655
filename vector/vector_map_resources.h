#pragma once

#include <memory>
#include <mutex>

#include "base/reffed_ptr.h"
#include "platform/foundation/run_loop.h"
#include "renderer/builtin_shader_states.h"
#include "renderer/ios_gl_context.h"
#include "renderer/vertex_buffer_array.h"
#include "vector/gl_basic_shader.h"
#include "vector/gl_building_fading_shader.h"
#include "vector/stipple_texture.h"
#include "vector/texture_cache.h"
#include "vector/vector_map_shared_resources.h"

// The drawing resources of one map view: shader states (the fade states are one object per view,
// so every entity drawn with one shares its alpha), unit quads and the stipple texture pool. Made
// in the view's own context on its rendering thread; tile builders on other queues only take
// references. The quads' GL buffers belong to the view's context, so their release always runs
// on the rendering thread with that context current.
class KRVVectorMapResources {
 public:
  KRVVectorMapResources(std::shared_ptr<KRVIOSGLContext> context,
                        std::shared_ptr<platform::RunLoop> renderingThread);
  ~KRVVectorMapResources();
  KRVVectorMapResources(const KRVVectorMapResources&) = delete;
  KRVVectorMapResources& operator=(const KRVVectorMapResources&) = delete;

  template <typename T>
  using Ref = krvcore::base::reffed_ptr<T>;

  Ref<krvcore::vector::GLBasicShaderState> basicShader() const { return basicShader_; }
  Ref<krvcore::vector::GLAlphaShaderState> basicFadeInShader() const { return basicFadeInShader_; }
  Ref<krvcore::vector::GLAlphaShaderState> basicFadeOutShader() const {
    return basicFadeOutShader_;
  }
  Ref<krvcore::renderer::DefaultShaderState> basic3DShader() const { return basic3DShader_; }
  Ref<krvcore::renderer::DefaultAlphaShaderState> buildingsAlphaShader() const {
    return buildingsAlphaShader_;
  }
  Ref<krvcore::vector::GLBuildingFadingShaderState> buildingsFadingShader() const {
    return buildingsFadingShader_;
  }
  Ref<krvcore::vector::GLBuildingFadingAlphaShaderState> buildingsFadingAlphaShader() const {
    return buildingsFadingAlphaShader_;
  }
  Ref<krvcore::renderer::TextureShaderState> directTextureShader() const {
    return directTextureShader_;
  }
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedTextureShader() const {
    return premultipliedTextureShader_;
  }
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedFadeInTextureShader() const {
    return premultipliedFadeInTextureShader_;
  }
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedFadeOutTextureShader() const {
    return premultipliedFadeOutTextureShader_;
  }
  Ref<krvcore::renderer::VertexArrayObject> quadVertexData() const { return quadVertexData_; }
  Ref<krvcore::renderer::VertexArrayObject> quad2DPositionOnlyVertexData() const {
    return quad2DPositionOnlyVertexData_;
  }
  Ref<krvcore::vector::KRVStippleTexturePool> stippleTexturePool() const {
    return stippleTexturePool_;
  }
  // Textures that tiles of this view share (line cross-sections and dashes).
  krvcore::vector::TextureCache* textureCache() const { return textureCache_.get(); }
  // Held while a tile looks a texture up and makes it when missing, so that tiles built at the
  // same time make each texture once.
  std::mutex& textureCacheLock() const { return textureCacheLock_; }
  const std::shared_ptr<KRVIOSGLContext>& context() const { return context_; }
  const std::shared_ptr<platform::RunLoop>& renderingThread() const { return renderingThread_; }

  static Ref<krvcore::renderer::VertexArrayObject> createQuadVertexData();
  static Ref<krvcore::renderer::VertexArrayObject> createQuad2DPositionOnlyVertexData();

 private:
  std::shared_ptr<platform::RunLoop> renderingThread_;
  std::shared_ptr<KRVIOSGLContext> context_;
  Ref<krvcore::vector::GLBasicShaderState> basicShader_;
  Ref<krvcore::vector::GLAlphaShaderState> basicFadeInShader_;
  Ref<krvcore::vector::GLAlphaShaderState> basicFadeOutShader_;
  Ref<krvcore::renderer::DefaultShaderState> basic3DShader_;
  Ref<krvcore::renderer::DefaultAlphaShaderState> buildingsAlphaShader_;
  Ref<krvcore::vector::GLBuildingFadingShaderState> buildingsFadingShader_;
  Ref<krvcore::vector::GLBuildingFadingAlphaShaderState> buildingsFadingAlphaShader_;
  Ref<krvcore::renderer::TextureShaderState> directTextureShader_;
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedTextureShader_;
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedFadeInTextureShader_;
  Ref<krvcore::renderer::AdjustableTextureShaderState> premultipliedFadeOutTextureShader_;
  Ref<krvcore::vector::KRVStippleTexturePool> stippleTexturePool_;
  Ref<krvcore::renderer::VertexArrayObject> quadVertexData_;
  Ref<krvcore::renderer::VertexArrayObject> quad2DPositionOnlyVertexData_;
  std::unique_ptr<krvcore::vector::TextureCache> textureCache_;
  mutable std::mutex textureCacheLock_;
  bool initialized_ = false;
};

// The pair through which tile providers, tiles and drawing groups reach every GL resource.
// Immutable.
class KRVGLTileResources {
 public:
  KRVGLTileResources(std::shared_ptr<KRVVectorMapSharedResources> sharedResources,
                     std::shared_ptr<KRVVectorMapResources> resources)
      : sharedResources_(std::move(sharedResources)), resources_(std::move(resources)) {}
  const std::shared_ptr<KRVVectorMapSharedResources>& sharedResources() const {
    return sharedResources_;
  }
  const std::shared_ptr<KRVVectorMapResources>& resources() const { return resources_; }

 private:
  const std::shared_ptr<KRVVectorMapSharedResources> sharedResources_;
  const std::shared_ptr<KRVVectorMapResources> resources_;
};
