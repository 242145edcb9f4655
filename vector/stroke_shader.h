#pragma once

#include <cstdint>
#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore {
namespace vector {

// Road strokes: the vertices carry a tile position and an extrusion vector, the style buffers a
// colour and half width at both ends of a zoom span; the width, the colour and the zoom-dependent
// scale are worked out in the vertex shader from three uniforms, so zooming never rebuilds a
// road buffer.
struct StrokeShader {
  static const char k_vsh[];
  static const char k_fsh[];
};
struct DashedStrokeShader {
  static const char k_vsh[];
  static const char k_fsh[];
};

// Replaces every occurrence of pattern, continuing after each inserted replacement; an empty
// pattern changes nothing.
std::string ReplaceAll(std::string text, const std::string& pattern,
                       const std::string& replacement);
// The fragment source without the level-of-detail bias: both marked parts become comments.
std::string StripLodBias(const std::string& fragment_source);

class KRVStrokeShaderProgram : public renderer::ShaderProgram {
 public:
  static constexpr uint32_t kVectorAttribute = 6;
  static constexpr uint32_t kOriginAttribute = 7;
  static constexpr uint32_t kTextureCoord0Attribute = 8;
  static constexpr uint32_t kColorStartAttribute = 9;
  static constexpr uint32_t kColorEndAttribute = 10;
  static constexpr uint32_t kPackedStylesAttribute = 11;
  static constexpr uint32_t kTextureCoord1Attribute = 12;
  static constexpr uint32_t kTextureCoord2Attribute = 13;

  KRVStrokeShaderProgram(const std::string& name, bool lod_bias);

  void BindUniforms(uint32_t program) override;
  void BindAttributes(uint32_t program) override;

  // The weights that move widths and colours across the current zoom span; sent only when the
  // camera zoom or the tile zoom changed.
  void SetZoomLevels(float camera_zoom, int32_t tile_zoom, uint32_t span_count);
  void SetPixelSize(float pixel_size);
  void SetAlphaLodBias(float bias);

  // The two weights for a camera zoom over a layer of a tile zoom with span_count spans.
  static void ZoomWeights(float camera_zoom, int32_t tile_zoom, uint32_t span_count,
                          float* zoom_weight, float* color_weight);

  bool lod_bias() const { return lod_bias_; }

 protected:
  KRVStrokeShaderProgram(const std::string& name, bool lod_bias, std::string vertex_source,
                         std::string fragment_source);
  ~KRVStrokeShaderProgram() override = default;

 private:
  float camera_zoom_ = 0;
  int32_t tile_zoom_ = 0;
  float pixel_size_ = 0;
  float alpha_lod_bias_;
  bool alpha_lod_bias_set_ = false;
  float zoom_weight_ = 0;
  float road_color_weight_ = 0;
  bool lod_bias_;
  int32_t texture0_location_ = -1;
  int32_t zoom_weight_location_ = -1;
  int32_t road_color_weight_location_ = -1;
  int32_t pixel_size_location_ = -1;
  int32_t alpha_lod_bias_location_ = -1;
};

class KRVDashedStrokeShaderProgram : public KRVStrokeShaderProgram {
 public:
  KRVDashedStrokeShaderProgram(const std::string& name, bool lod_bias);
  void BindUniforms(uint32_t program) override;
  void BindAttributes(uint32_t program) override;

 protected:
  ~KRVDashedStrokeShaderProgram() override = default;

 private:
  int32_t stipple_texture_location_ = -1;
  int32_t stipple_zoom_scale_location_ = -1;
};

// The per-layer state of the stroke programs.
class KRVStrokeShaderState : public renderer::ShaderState {
 public:
  // One point in tile widths is scaled by this factor.
  static constexpr float kPixelSizeFactor = 16.0f / 15.0f;

  KRVStrokeShaderState(int32_t tile_zoom, uint32_t span_count, float alpha_lod_bias);

  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override;
  virtual std::string BaseProgramName() const { return "Stroke Shader Program"; }

  // One point expressed in tile widths for a camera (see the vertex shader).
  float PixelSize(renderer::Camera3D* camera) const;

  int32_t tile_zoom() const { return tile_zoom_; }
  uint32_t span_count() const { return span_count_; }
  float alpha_lod_bias() const { return alpha_lod_bias_; }
  float extra_pixel_size_factor() const { return extra_pixel_size_factor_; }
  void set_extra_pixel_size_factor(float factor) { extra_pixel_size_factor_ = factor; }

 protected:
  ~KRVStrokeShaderState() override = default;

 private:
  float pixel_size_factor_ = kPixelSizeFactor;
  int32_t tile_zoom_;
  uint32_t span_count_;
  float alpha_lod_bias_;
  float extra_pixel_size_factor_ = 1.0f;
};

class KRVDashedStrokeShaderState : public KRVStrokeShaderState {
 public:
  using KRVStrokeShaderState::KRVStrokeShaderState;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string BaseProgramName() const override { return "Dashed Stroke Shader Program"; }

 protected:
  ~KRVDashedStrokeShaderState() override = default;
};

}  // namespace vector
}  // namespace krvcore
