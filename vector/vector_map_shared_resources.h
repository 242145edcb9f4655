#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/reffed_ptr.h"
#include "model/style_id.h"
#include "renderer/fixed_function_states.h"
#include "renderer/resource_finder.h"
#include "renderer/texture_pool.h"
#include "renderer/texture_state.h"

class KRVModelStyle;
class KRVStyleTable;
class KRVTileCoords;

// The stencil byte of a map view: bit 0 the indoor footprint, bits 1-3 the tile parity, bits
// 4-6 the indoor-animation parity, bit 7 "a building was drawn here".
inline constexpr uint32_t kKRVIndoorStencilMask = 1;
inline constexpr uint32_t kKRVTileStencilMask = 14;
inline constexpr uint32_t kKRVIndoorAnimStencilMask = 112;
inline constexpr uint32_t kKRVBuildingStencilMask = 128;
inline constexpr std::array<uint32_t, 3> kTileStencilBits = {2, 4, 8};
inline constexpr std::array<uint32_t, 3> kIndoorAnimStencilBits = {16, 32, 64};

// A render-engine state or resource with its debug name set.
template <typename Resource>
krvcore::base::reffed_ptr<Resource> KRVNamedResource(krvcore::base::reffed_ptr<Resource> resource,
                                                     const char* name) {
  resource->set_name(name);
  return resource;
}

// Tiles sharing an edge differ in x or y parity, and a tile and its parent or child in zoom
// parity, so overlapping or adjacent tiles never share a reference.
int32_t KRVTileStencilParityIndex(int32_t x, int32_t y, int32_t zoom);
// The OR of the table's bit for every bit set in the parity index.
uint32_t KRVStencilReferenceForParityIndex(int32_t index, const std::array<uint32_t, 3>& bits);

// The GL states, textures, stencil states and built-in indoor styles that every map view and
// every tile of the vector map share. Made once per process, in a context borrowed from the
// context pool so that every view's context can use the objects. The eager states never change
// after construction, so reading them needs no lock; the three lazy textures are made under one
// lock on first request.
class KRVVectorMapSharedResources {
 public:
  static constexpr uint64_t kTexturePoolCapacity = 0x500000;
  static constexpr int kRoadTextureLevelCount = 9;
  static const std::array<const char*, kRoadTextureLevelCount>& RoadTextureLevelNames();

  // The finder reads the core resource bundle: road levels and route images.
  explicit KRVVectorMapSharedResources(std::shared_ptr<const krvcore::renderer::ResourceFinder> finder);
  KRVVectorMapSharedResources(const KRVVectorMapSharedResources&) = delete;
  KRVVectorMapSharedResources& operator=(const KRVVectorMapSharedResources&) = delete;

  using BlendStateRef = krvcore::base::reffed_ptr<krvcore::renderer::BlendState>;
  using StencilStateRef = krvcore::base::reffed_ptr<krvcore::renderer::StencilState>;
  using TextureStateRef = krvcore::base::reffed_ptr<krvcore::renderer::TextureState>;

  BlendStateRef basicBlend() const { return basicBlend_; }
  BlendStateRef premultipliedAlphaBlend() const { return premultipliedAlphaBlend_; }
  krvcore::base::reffed_ptr<krvcore::renderer::DepthBufferState> lessDepthBufferState() const {
    return lessDepthBufferState_;
  }
  krvcore::base::reffed_ptr<krvcore::renderer::DepthBufferState> lEqualDepthBufferState() const {
    return lEqualDepthBufferState_;
  }
  krvcore::base::reffed_ptr<krvcore::renderer::LineState> basicLineState() const {
    return basicLineState_;
  }
  krvcore::base::reffed_ptr<krvcore::renderer::ColorMaskState> colorMaskOffState() const {
    return colorMaskOffState_;
  }
  TextureStateRef whiteTextureState() const { return whiteTextureState_; }
  StencilStateRef buildingStencilState() const { return buildingStencilState_; }
  StencilStateRef writeIndoorStencilState() const { return writeIndoorStencilState_; }
  StencilStateRef checkIndoorStencilState() const { return checkIndoorStencilState_; }
  KRVTexturePool* texturePool() const { return texturePool_.get(); }
  // In order of increasing offset.
  std::vector<krvcore::base::reffed_ptr<krvcore::renderer::PolygonState>> offsetPolygonStates()
      const {
    return offsetPolygonStates_;
  }

  StencilStateRef writeTileStencilForTileCoords(const KRVTileCoords& coords) const;
  StencilStateRef checkTileStencilForTileCoords(const KRVTileCoords& coords) const;
  StencilStateRef writeIndoorAnimStencilForTileCoords(const KRVTileCoords& coords) const;
  StencilStateRef checkIndoorAnimStencilForTileCoords(const KRVTileCoords& coords) const;

  // Made on first request and kept.
  TextureStateRef roadTextureState();
  TextureStateRef routeTextureState();
  TextureStateRef routeDimTextureState();

  krvcore::model::StyleID indoorOutlineStylingID() const { return indoorOutlineStylingID_; }
  const std::shared_ptr<KRVStyleTable>& indoorOutlineStyleTable() const {
    return indoorOutlineStyleTable_;
  }
  const std::shared_ptr<KRVModelStyle>& indoorStencilStyle() const { return indoorStencilStyle_; }
  const std::shared_ptr<KRVModelStyle>& indoorShadowStyle() const { return indoorShadowStyle_; }

  const krvcore::renderer::ResourceFinder& resourceFinder() const { return *finder_; }

 private:
  void createHardcodedStyles();
  TextureStateRef routeTexture(const char* image, const char* name, TextureStateRef* slot);

  std::shared_ptr<const krvcore::renderer::ResourceFinder> finder_;
  BlendStateRef basicBlend_;
  BlendStateRef premultipliedAlphaBlend_;
  krvcore::base::reffed_ptr<krvcore::renderer::DepthBufferState> lessDepthBufferState_;
  krvcore::base::reffed_ptr<krvcore::renderer::DepthBufferState> lEqualDepthBufferState_;
  krvcore::base::reffed_ptr<krvcore::renderer::LineState> basicLineState_;
  krvcore::base::reffed_ptr<krvcore::renderer::ColorMaskState> colorMaskOffState_;
  TextureStateRef whiteTextureState_;
  std::vector<krvcore::base::reffed_ptr<krvcore::renderer::PolygonState>> offsetPolygonStates_;
  StencilStateRef writeIndoorStencilState_;
  StencilStateRef checkIndoorStencilState_;
  StencilStateRef buildingStencilState_;
  std::array<StencilStateRef, 8> writeTileStencilStates_;
  std::array<StencilStateRef, 8> checkTileStencilStates_;
  std::array<StencilStateRef, 8> writeIndoorAnimStencilStates_;
  std::array<StencilStateRef, 8> checkIndoorAnimStencilStates_;
  std::unique_ptr<KRVTexturePool> texturePool_;
  krvcore::model::StyleID indoorOutlineStylingID_;
  std::shared_ptr<KRVStyleTable> indoorOutlineStyleTable_;
  std::shared_ptr<KRVModelStyle> indoorStencilStyle_;
  std::shared_ptr<KRVModelStyle> indoorShadowStyle_;

  std::mutex lazyLock_;
  TextureStateRef roadTextureState_;
  TextureStateRef routeTextureState_;
  TextureStateRef routeDimTextureState_;
};
