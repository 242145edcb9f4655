#pragma once

#include <cstdint>
#include <string>

#include "renderer/shader_program.h"
#include "renderer/shader_state.h"

namespace krvcore::vector {

// Water drawn with a shore gradient: the blur colour blends towards the fill colour by the
// amount the wide and narrow blur textures give, the two blurs mixed by how far the camera has
// zoomed in past the tile (wide at the tile's zoom, narrow three levels deeper).
struct WaterMultiRaster {
  static const char k_vsh[];
  static const char k_fsh[];  // coverage in texture 0 becomes alpha; blurs in 1 and 2
};
struct WaterPolygonMultiRaster {
  static const char k_fsh[];  // blurs in textures 0 and 1; opaque over the polygons
};

// The blend factor of a camera zoom over a tile zoom: (zoom - tileZoom) / 3 within [0, 1].
float WaterInterpolationFactor(float cameraZoom, int32_t tileZoom);

// The two water states: fill and blur colour (ARGB; alpha is not sent) and the tile zoom.
class GLWaterMultiRasterShaderStateBase : public renderer::ShaderState {
 public:
  GLWaterMultiRasterShaderStateBase(uint32_t fillColor, uint32_t blurColor, int32_t tileZoom)
      : fill_color_(fillColor), blur_color_(blurColor), tile_zoom_(tileZoom) {}
  void CopyDataToGL(renderer::Entity* entity, renderer::Camera3D* camera,
                    const math::Matrix4f& mvp, renderer::PassID pass) override;
  uint32_t fill_color() const { return fill_color_; }
  uint32_t blur_color() const { return blur_color_; }
  int32_t tile_zoom() const { return tile_zoom_; }

 protected:
  ~GLWaterMultiRasterShaderStateBase() override = default;

 private:
  uint32_t fill_color_;
  uint32_t blur_color_;
  int32_t tile_zoom_;
};

// Over the tile quad, with a coverage texture.
class GLWaterMultiRasterShaderState : public GLWaterMultiRasterShaderStateBase {
 public:
  using GLWaterMultiRasterShaderStateBase::GLWaterMultiRasterShaderStateBase;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLWaterMultiRasterShaderState"; }

 protected:
  ~GLWaterMultiRasterShaderState() override = default;
};

// Over the water polygons themselves.
class GLWaterPolygonMultiRasterShaderState : public GLWaterMultiRasterShaderStateBase {
 public:
  using GLWaterMultiRasterShaderStateBase::GLWaterMultiRasterShaderStateBase;
  base::reffed_ptr<renderer::ShaderProgram> InstantiateProgram() override;
  std::string ProgramName() const override { return "GLWaterPolygonMultiRasterShaderState"; }

 protected:
  ~GLWaterPolygonMultiRasterShaderState() override = default;
};

}  // namespace krvcore::vector
