#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/reference_counted.h"
#include "base/reffed_ptr.h"
#include "renderer/entity_state.h"
#include "vector/stroke_vertex.h"

namespace krvcore {
namespace vector {

// One dash pattern, 16 bits per element, the first element lowest; 0 means no pattern.
using KRVx_uint128 = unsigned __int128;

// The patterns of one stroke layer: an ordered set of pattern keys that always holds 0.
class KRVStippleGroupKey {
 public:
  static constexpr int kPatternKeyElementShift = 16;
  static constexpr uint32_t kPatternKeyElementMask = 0xFFFF;
  static constexpr int kStipplePatternKeyMaxElements = 128 / 16;

  KRVStippleGroupKey() { keys_.insert(0); }

  void Insert(const std::vector<int16_t>& dash_lengths) {
    keys_.insert(MakeSinglePatternKey(dash_lengths));
  }
  // The key's position in the set; 0 (the solid row) when absent.
  size_t IndexOfKey(KRVx_uint128 key) const;
  std::set<KRVx_uint128>::const_iterator begin() const { return keys_.begin(); }
  std::set<KRVx_uint128>::const_iterator end() const { return keys_.end(); }
  size_t size() const { return keys_.size(); }
  bool operator==(const KRVStippleGroupKey& other) const { return keys_ == other.keys_; }
  bool operator<(const KRVStippleGroupKey& other) const { return keys_ < other.keys_; }

  // An element below 2 covers no texel, and a negative one would spill into the elements
  // before it: either makes the pattern solid (key 0). Patterns of more than eight elements
  // keep their last eight behind an empty lowest element.
  static KRVx_uint128 MakeSinglePatternKey(const std::vector<int16_t>& dash_lengths);
  // The length of the key's row period in texels; 0 when an element covers no texel.
  static size_t PatternKeyLengthTexels(KRVx_uint128 key);

 private:
  std::set<KRVx_uint128> keys_;
};

// An 8-bit alpha texture with one row per pattern of a group: row 0 solid, row r the pattern
// of the group's key at position r. Made and uploaded at construction, with a context of the
// map's share group current; deleted with the last reference.
class KRVStippleTexture : public base::ReferenceCounted {
 public:
  static constexpr uint32_t kMaxStippleTextureWidth = 2048;

  KRVStippleTexture(const KRVStippleGroupKey& keys, uint32_t texture_unit);

  // min(GL maximum texture size, 2048) texels; four texels per point.
  static uint32_t TextureWidth();
  static float TextureWidthDP();

  // Fills one row with the key's pattern repeated; false for key 0 or an element that covers no
  // texel.
  bool FillRowDataUsingKey(KRVx_uint128 key, uint8_t* row) const;
  // The t coordinate of a pattern's row and whether the stroke is dashed.
  void RowInfoForPattern(const std::vector<int16_t>& dash_lengths, float* row_coordinate,
                         bool* dashed) const;
  static base::reffed_ptr<StippleDistanceBuffer> MakeStippleVBO(size_t vertex_count);

  uint32_t texture_unit() const { return texture_unit_; }
  uint32_t texture() const { return texture_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  float row_step() const { return row_step_; }
  // The bytes uploaded, rows first to last; kept for tests and diagnostics.
  const std::vector<uint8_t>& rows() const { return rows_; }

 protected:
  ~KRVStippleTexture() override;

 private:
  void MakeGLTexture();

  KRVStippleGroupKey keys_;
  uint32_t texture_unit_;
  uint32_t texture_ = 0;
  uint32_t width_;
  uint32_t height_;
  float row_step_;
  float half_row_;
  std::vector<uint8_t> rows_;
};

// The stipple textures of one map view, one per pattern group, shared by every tile.
class KRVStippleTexturePool : public base::ReferenceCounted {
 public:
  explicit KRVStippleTexturePool(uint32_t texture_unit) : texture_unit_(texture_unit) {}
  base::reffed_ptr<KRVStippleTexture> StippleTextureForPatterns(const KRVStippleGroupKey& key);
  uint32_t texture_unit() const { return texture_unit_; }

 protected:
  ~KRVStippleTexturePool() override = default;

 private:
  uint32_t texture_unit_;
  std::mutex mutex_;
  std::map<KRVStippleGroupKey, base::reffed_ptr<KRVStippleTexture>> textures_;
};

// Binds a stipple texture on its unit for the dashed stroke program (texture slot 1).
class LineStippleTextureState : public renderer::EntityState {
 public:
  LineStippleTextureState(uint32_t texture_unit, uint32_t texture)
      : renderer::EntityState(renderer::kEntityStateTexture1),
        texture_unit_(texture_unit),
        texture_(texture) {}
  void PreDraw(renderer::EntityRenderer* renderer, renderer::EntityState* previous) override;
  void PostDraw(renderer::EntityRenderer* renderer, renderer::EntityState* next) override;
  std::string StringValue() const override { return "<LineStippleTextureState>"; }

 protected:
  ~LineStippleTextureState() override = default;

 private:
  uint32_t texture_unit_;
  uint32_t texture_;
};

}  // namespace vector
}  // namespace krvcore
