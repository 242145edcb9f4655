/*
 * Builds and shares the alpha textures used to draw dashed strokes. KRVStippleGroupKey packs each
 * dash pattern into a 128-bit key, 16 bits per element, and keeps a group's keys in ascending
 * order with 0 first. KRVStippleTexture turns such a group into one texture row per key, with row
 * 0 solid, and uploads it to GL at construction. RowInfoForPattern maps a pattern back to the t
 * coordinate of its row through the same key order. KRVStippleTexturePool hands out one texture
 * per distinct group under a mutex, and LineStippleTextureState binds the texture on its unit
 * around draws.
 */
#include "vector/stipple_texture.h"

#include <algorithm>

#include "platform/gl/gl_driver_lock.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace vector {

// std::set iterators are not random access, so the position is found by walking from the start; an
// absent key maps to 0, the solid row.
size_t KRVStippleGroupKey::IndexOfKey(KRVx_uint128 key) const {
  auto found = keys_.find(key);
  if (found == keys_.end()) return 0;
  return static_cast<size_t>(std::distance(keys_.begin(), found));
}

KRVx_uint128 KRVStippleGroupKey::MakeSinglePatternKey(const std::vector<int16_t>& dash_lengths) {
  KRVx_uint128 key = 0;
  int shifts = 0;
  // Walks the elements from last to first, shifting before each one after the first, so the first
  // element ends in the lowest 16 bits: [8, 4] gives 4 << 16 | 8. With nine elements, the eighth
  // shift happens before the first element is merged, leaving the lowest 16 bits empty and the
  // ninth element shifted out.
  for (auto it = dash_lengths.rbegin(); it != dash_lengths.rend(); ++it) {
    if (it != dash_lengths.rbegin()) {
      key <<= kPatternKeyElementShift;
      if (++shifts == kStipplePatternKeyMaxElements) return key;
    }
    // Any element below 2, negative ones included, makes the whole pattern solid; checking before
    // the mask keeps -4 from entering as 0xFFFC.
    if (*it < 2) return 0;
    key |= static_cast<KRVx_uint128>(static_cast<uint16_t>(*it) & kPatternKeyElementMask);
  }
  return key;
}

size_t KRVStippleGroupKey::PatternKeyLengthTexels(KRVx_uint128 key) {
  size_t length = 0;
  for (; key != 0; key >>= kPatternKeyElementShift) {
    const auto element = static_cast<uint32_t>(key & kPatternKeyElementMask);
    // Each element spans two edge texels plus element / 2 full ones, the layout
    // FillRowDataUsingKey writes: [8, 4] gives 6 + 4 = 10. An element below 2 makes the count 0.
    if ((element >> 1) == 0) return 0;
    length += 2 + (element >> 1);
  }
  return length;
}

uint32_t KRVStippleTexture::TextureWidth() {
  // A non-positive maximum reported by GL gives width 0.
  const int32_t max_size = renderer::GLState::GetMaxTextureSize();
  return std::min<uint32_t>(max_size > 0 ? static_cast<uint32_t>(max_size) : 0,
                            kMaxStippleTextureWidth);
}

// Four texels per point, so 2048 texels span 512.
float KRVStippleTexture::TextureWidthDP() { return static_cast<float>(TextureWidth() >> 2); }

KRVStippleTexture::KRVStippleTexture(const KRVStippleGroupKey& keys, uint32_t texture_unit)
    : keys_(keys), texture_unit_(texture_unit), width_(TextureWidth()) {
  // Height is the smallest power of two that holds every key plus one spare row, capped at the
  // width: one key gives 2 rows, three keys give 4.
  uint32_t rows = 1;
  while (rows < keys_.size() + 1) rows <<= 1;
  height_ = std::min(width_, rows);
  // Row r is sampled at its centre, r * row_step + half_row, so nearest filtering stays within
  // that row.
  row_step_ = height_ > 0 ? 1.0f / static_cast<float>(height_) : 0.0f;
  half_row_ = row_step_ * 0.5f;
  if (keys_.size() > 0) MakeGLTexture();
}

KRVStippleTexture::~KRVStippleTexture() {
  if (texture_ != 0) renderer::GLState::DeleteTextures(1, &texture_);
}

bool KRVStippleTexture::FillRowDataUsingKey(KRVx_uint128 key, uint8_t* row) const {
  if (key == 0) return false;
  // With no width there is nothing to write, yet the key still counts as a filled row.
  if (width_ == 0) return true;
  uint32_t x = 0;
  // The pattern repeats until the row is full, and each repeat starts with a dash.
  while (x < width_) {
    bool on = true;
    for (KRVx_uint128 rest = key; rest != 0 && x < width_;
         rest >>= KRVStippleGroupKey::kPatternKeyElementShift) {
      const auto element =
          static_cast<uint32_t>(rest & KRVStippleGroupKey::kPatternKeyElementMask);
      if ((element >> 1) == 0) return false;
      // Each element begins with two edge texels, 63 then 127 entering a dash or 127 then 63
      // entering a gap, followed by element / 2 texels of 255 or 0. [8, 4] gives 63 127 255 255
      // 255 255 127 63 0 0.
      row[x++] = on ? 63 : 127;
      if (x < width_) row[x++] = on ? 127 : 63;
      for (uint32_t i = 0; i < (element >> 1) && x < width_; ++i) row[x++] = on ? 255 : 0;
      on = !on;
    }
  }
  return true;
}

void KRVStippleTexture::MakeGLTexture() {
  // Rows start zeroed, and row 0 is filled with 255 as the solid pattern.
  rows_.assign(static_cast<size_t>(width_) * height_, 0);
  std::fill(rows_.begin(), rows_.begin() + width_, 255);
  uint32_t next_row = 1;
  // Key 0 comes first and fills no row, so each following key that fills a row takes the next one,
  // starting from row 1.
  for (KRVx_uint128 key : keys_) {
    // Stops once the height, capped at the width, leaves no row.
    if (next_row >= height_) break;
    if (FillRowDataUsingKey(key, rows_.data() + static_cast<size_t>(next_row) * width_)) {
      ++next_row;
    }
  }
  renderer::GLState* gl = renderer::GLState::Current();
  // Without a current GL state, the bytes are prepared but no texture is made, leaving texture_ at
  // 0 for the destructor.
  if (gl == nullptr) return;
  gl->ActiveTexture(texture_unit_);
  renderer::GLState::GenTextures(1, &texture_);
  gl->BindTexture(texture_);
  gl->TexParameteri(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl->TexParameteri(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  // Repeat along s lets the pattern wrap with the stroke's distance; clamp along t keeps the top
  // and bottom rows from wrapping into each other.
  gl->TexParameteri(GL_TEXTURE_WRAP_S, GL_REPEAT);
  gl->TexParameteri(GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Rows are tightly packed single bytes; alignment 4 is set again after the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  {
    platform::GLDriverLock lock;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, GL_ALPHA, GL_UNSIGNED_BYTE, rows_.data());
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Leaves GL_TEXTURE0 active and nothing bound on the stipple unit.
  gl->BindTexture(0);
  gl->ActiveTexture(GL_TEXTURE0);
}

void KRVStippleTexture::RowInfoForPattern(const std::vector<int16_t>& dash_lengths,
                                          float* row_coordinate, bool* dashed) const {
  // A pattern not in the group falls back to row 0, the solid row, yet still reports dashed; only
  // an empty pattern or an empty group reports not dashed. With height 4, index 1 gives 1 * 0.25 +
  // 0.125 = 0.375.
  if (!dash_lengths.empty() && keys_.size() > 0) {
    const size_t index = keys_.IndexOfKey(KRVStippleGroupKey::MakeSinglePatternKey(dash_lengths));
    *row_coordinate = static_cast<float>(index) * row_step_ + half_row_;
    *dashed = true;
    return;
  }
  *row_coordinate = 0;
  *dashed = false;
}

base::reffed_ptr<StippleDistanceBuffer> KRVStippleTexture::MakeStippleVBO(size_t vertex_count) {
  static const renderer::VertexAttribute kAttributes[] = {{12, 1, GL_FLOAT, 0, 0}};
  auto buffer = base::MakeReffed<StippleDistanceBuffer>(
      vertex_count, GL_STATIC_DRAW, "Road Style Stipple 's' VBO With Attribs", kAttributes, 1);
  // The buffer starts with no elements, so emitters append from its start.
  buffer->set_element_count(0);
  return buffer;
}

base::reffed_ptr<KRVStippleTexture> KRVStippleTexturePool::StippleTextureForPatterns(
    const KRVStippleGroupKey& key) {
  // The lock covers both lookup and creation, so two callers asking for the same group get one
  // texture; groups compare by their key sets.
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = textures_.find(key);
  if (found != textures_.end()) return found->second;
  auto texture = base::MakeReffed<KRVStippleTexture>(key, texture_unit_);
  textures_.emplace(key, texture);
  return texture;
}

void LineStippleTextureState::PreDraw(renderer::EntityRenderer*, renderer::EntityState*) {
  renderer::GLState* gl = renderer::GLState::Current();
  if (gl == nullptr) return;
  gl->ActiveTexture(texture_unit_);
  gl->BindTexture(texture_);
}

void LineStippleTextureState::PostDraw(renderer::EntityRenderer*, renderer::EntityState* next) {
  // When another state follows, the binding is left in place; only the last draw of a run unbinds.
  if (next != nullptr) return;
  renderer::GLState* gl = renderer::GLState::Current();
  if (gl == nullptr) return;
  gl->ActiveTexture(texture_unit_);
  gl->BindTexture(0);
}

}  // namespace vector
}  // namespace krvcore
