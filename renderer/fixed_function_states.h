#pragma once

#include <cstdint>
#include <string>

#include "renderer/entity_state.h"

namespace krvcore {
namespace renderer {

// The GL enumerants these states carry unchanged.
using SourceFactor = uint32_t;
using DestinationFactor = uint32_t;
using DepthFunc = uint32_t;
using StencilFunc = uint32_t;
using StencilOp = uint32_t;

enum CullingDirection : uint32_t {
  kCullingNone = 0,
  kCullingClockwise = 1,
  kCullingCounterClockwise = 2,
};

// Small immutable states that set fixed-function GL state through the calling thread's cache.
// Their PostDraw with no successor puts back the default that holds while a slot is empty:
// blending, depth, stencil, scissor, polygon offset and culling off, line width 1, all colour
// channels and depth writes on, front face counter-clockwise. Without a current GL state there
// is no context to draw with, and they do nothing.

class BlendState : public EntityState {
 public:
  BlendState();
  BlendState(SourceFactor source, DestinationFactor destination);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;
  bool DrawsLike(const EntityState& other) const override;

  SourceFactor source() const { return source_; }
  DestinationFactor destination() const { return destination_; }

 private:
  const SourceFactor source_;
  const DestinationFactor destination_;
};

class PolygonState : public EntityState {
 public:
  PolygonState();
  PolygonState(float factor, float units);
  PolygonState(CullingDirection direction, float factor, float units);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  PolygonState(CullingDirection direction, float factor, float units, bool offset);

  const float factor_;
  const float units_;
  const bool offset_enabled_;
  const CullingDirection culling_;
};

class LineState : public EntityState {
 public:
  explicit LineState(float width);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  const float width_;
};

// Turns the depth test on for the entities that hold it. While no depth state is in use
// anywhere in the process (no entity of a renderer holds one), no frame tests depth, so a
// target whose own depth test is off can leave its depth buffer out.
class DepthBufferState : public EntityState {
 public:
  explicit DepthBufferState(DepthFunc function);
  bool WillStartUsingResource() override;
  void DidStopUsingResource() override;
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

  // Whether some depth state is in use now.
  static bool AnyInUse();

 private:
  const DepthFunc function_;
};

class ColorMaskState : public EntityState {
 public:
  ColorMaskState(bool r, bool g, bool b, bool a);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  const bool r_, g_, b_, a_;
};

class StencilState : public EntityState {
 public:
  StencilState(StencilFunc function, int32_t reference, uint32_t compare_mask, uint32_t write_mask,
               StencilOp fail, StencilOp depth_fail, StencilOp depth_pass);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  const StencilFunc function_;
  const int32_t reference_;
  const uint32_t compare_mask_;
  const uint32_t write_mask_;
  const StencilOp fail_;
  const StencilOp depth_fail_;
  const StencilOp depth_pass_;
};

class ScissorState : public EntityState {
 public:
  ScissorState(int32_t x, int32_t y, int32_t width, int32_t height);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  const int32_t x_, y_, width_, height_;
};

class DepthMaskState : public EntityState {
 public:
  explicit DepthMaskState(bool flag);
  void PreDraw(EntityRenderer* renderer, EntityState* previous) override;
  void PostDraw(EntityRenderer* renderer, EntityState* next) override;
  std::string StringValue() const override;

 private:
  const bool flag_;
};

}  // namespace renderer
}  // namespace krvcore
