#pragma once

// Test support (included by tests only): an entity that paints a part of the render target in
// one colour with a scissored clear, optionally setting the stencil there too. It stands for
// whatever a map draws in its pass and leaves every GL setting as it found it.

#include <string>
#include <vector>

#include "platform/gl/gles.h"
#include "renderer/base_entity.h"
#include "renderer/render_pass.h"

class ScissoredPaint : public krvcore::renderer::BaseEntity {
 public:
  // The part is given in fractions of the target, GL's way up (y = 0 at the bottom row).
  struct Part {
    float x0, y0, x1, y1;
  };
  ScissoredPaint(krvcore::renderer::PassID pass, Part part, std::vector<float> rgba,
                 std::vector<float> backgroundRgba, int stencil = -1)
      : pass_(pass),
        part_(part),
        rgba_(std::move(rgba)),
        background_(std::move(backgroundRgba)),
        stencil_(stencil) {}

  std::vector<krvcore::renderer::PassID> GetPasses() const override { return {pass_}; }
  bool ShouldDraw(krvcore::renderer::PassID) const override { return true; }
  void Draw(krvcore::renderer::EntityRenderer*, krvcore::renderer::RenderBin*,
            krvcore::renderer::PassID) override {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint writeMask = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &writeMask);
    const auto at = [](float f, GLint size) { return static_cast<GLint>(f * size); };
    glEnable(GL_SCISSOR_TEST);
    glScissor(at(part_.x0, viewport[2]), at(part_.y0, viewport[3]),
              at(part_.x1 - part_.x0, viewport[2]), at(part_.y1 - part_.y0, viewport[3]));
    GLbitfield buffers = GL_COLOR_BUFFER_BIT;
    glClearColor(rgba_[0], rgba_[1], rgba_[2], rgba_[3]);
    if (stencil_ >= 0) {
      glStencilMask(0xff);
      glClearStencil(stencil_);
      buffers |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(buffers);
    // Back to what the renderer's state cache believes.
    glClearColor(background_[0], background_[1], background_[2], background_[3]);
    glClearStencil(0);
    glStencilMask(static_cast<GLuint>(writeMask));
    glDisable(GL_SCISSOR_TEST);
  }
  std::string StringValue() const override { return "<ScissoredPaint>"; }
  bool WillStartUsingResource() override { return true; }
  void DidStopUsingResource() override {}

 private:
  krvcore::renderer::PassID pass_;
  Part part_;
  std::vector<float> rgba_;
  std::vector<float> background_;
  int stencil_;
};

// The map's clear colour in day mode.
inline const std::vector<float> kMapBackground = {237.0f / 255, 234.0f / 255, 226.0f / 255, 1};
