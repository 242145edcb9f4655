/*
 * Implements the fixed-function GL states an entity can hold per pass: blending, polygon offset
 * and culling, line width, depth test, colour mask, stencil, scissor and depth mask. Each PreDraw
 * applies its settings through the current GLState, several of them sending only what differs from
 * the state they replace in the slot, and PostDraw undoes its settings, mostly only when no state
 * of its slot follows, since the next state sets its own. Each draw hook does nothing when no
 * GLState is current. A process-wide atomic counter tracks depth states in use.
 */
#include "renderer/fixed_function_states.h"

#include <atomic>

#include "base/class_name.h"
#include "base/string_printf.h"
#include "platform/gl/gles.h"
#include "renderer/gl_state.h"

namespace krvcore {
namespace renderer {

using utils::krvutils::KRVx_StringPrintf;

// The renderer hands a state only its own slot's neighbours, and each slot holds one class of
// state, so the neighbour is of the same class.
template <class T>
const T* Neighbour(EntityState* state) {
  // static_cast keeps null as null, so a missing neighbour stays nullptr for the callers' checks.
  return static_cast<const T*>(state);
}

// ONE and ZERO are GL's initial blend factors, so the default writes the source colour unchanged.
BlendState::BlendState() : BlendState(GL_ONE, GL_ZERO) {}
BlendState::BlendState(SourceFactor source, DestinationFactor destination)
    : EntityState(kEntityStateBlend), source_(source), destination_(destination) {}

void BlendState::PreDraw(EntityRenderer*, EntityState*) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  // Blending is enabled and the factors set on every change, with no comparison to the previous
  // state.
  gl->EnableBlend();
  gl->BlendFunc(source_, destination_);
}

void BlendState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  // Blending stays on when another blend state follows, since its PreDraw sets its own factors.
  if (gl != nullptr && next == nullptr) gl->DisableBlend();
}

bool BlendState::DrawsLike(const EntityState& other) const {
  // A state of another class never draws like a blend state; two blend objects with equal factors
  // do, so their sprites can share a draw call.
  const auto* blend = dynamic_cast<const BlendState*>(&other);
  return blend != nullptr && blend->source_ == source_ && blend->destination_ == destination_;
}

std::string BlendState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s blend_src=%d blend_dst=%d>",
                           KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type()),
                           static_cast<int>(source_), static_cast<int>(destination_));
}

// No offset and counter-clockwise culling.
PolygonState::PolygonState() : PolygonState(kCullingCounterClockwise, 0, 0, false) {}
PolygonState::PolygonState(float factor, float units)
    : PolygonState(kCullingCounterClockwise, factor, units, true) {}
PolygonState::PolygonState(CullingDirection direction, float factor, float units)
    : PolygonState(direction, factor, units, true) {}
PolygonState::PolygonState(CullingDirection direction, float factor, float units, bool offset)
    : EntityState(kEntityStatePolygon),
      factor_(factor),
      units_(units),
      offset_enabled_(offset),
      culling_(direction) {}

void PolygonState::PreDraw(EntityRenderer*, EntityState* previous) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  if (offset_enabled_) {
    const PolygonState* before = Neighbour<PolygonState>(previous);
    // Offset fill is enabled only when the state before had it off; the factor and units are
    // written every time.
    if (before == nullptr || !before->offset_enabled_) gl->EnablePolygonOffsetFill();
    gl->PolygonOffset(factor_, units_);
  }
  if (culling_ == kCullingNone) {
    gl->DisableCullFace();
  } else {
    // Clockwise selects GL_CW as the front face; any other culling direction selects GL_CCW.
    gl->FrontFace(culling_ == kCullingClockwise ? GL_CW : GL_CCW);
    gl->EnableCullFace();
  }
}

void PolygonState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  const PolygonState* after = Neighbour<PolygonState>(next);
  // From one offset state to another nothing is undone: the next PreDraw sees the offset already
  // on and only rewrites its values.
  if (offset_enabled_ && after != nullptr && after->offset_enabled_) return;
  if (offset_enabled_) gl->DisablePolygonOffsetFill();
  // Culling falls back to GL's defaults, counter-clockwise front faces and no culling, only at the
  // end of the run; a following state sets its own.
  if (after == nullptr) {
    gl->FrontFace(GL_CCW);
    gl->DisableCullFace();
  }
}

std::string PolygonState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s>", KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type()));
}

LineState::LineState(float width) : EntityState(kEntityStateLine), width_(width) {}

void LineState::PreDraw(EntityRenderer*, EntityState*) {
  if (GLState* gl = GLState::Current()) gl->LineWidth(width_);
}

void LineState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  // 1.0 is GL's initial line width.
  if (gl != nullptr && next == nullptr) gl->LineWidth(1.0f);
}

std::string LineState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s width=%f>", KRV_SHORT_CLASS_NAME().c_str(),
                           DisplayName(type()), static_cast<double>(width_));
}

namespace {

// Depth states in use, over every renderer of the process (views may draw on other threads).
std::atomic<int64_t>& DepthStatesInUse() {
  // A function-local static is built on first call, so the counter exists before any depth state
  // is used.
  static std::atomic<int64_t> count{0};
  return count;
}

}  // namespace

DepthBufferState::DepthBufferState(DepthFunc function)
    : EntityState(kEntityStateDepth), function_(function) {}

bool DepthBufferState::WillStartUsingResource() {
  // Start and stop of use move the shared count by one, so AnyInUse is true between them for any
  // depth state.
  DepthStatesInUse().fetch_add(1);
  return true;
}

void DepthBufferState::DidStopUsingResource() { DepthStatesInUse().fetch_sub(1); }

bool DepthBufferState::AnyInUse() { return DepthStatesInUse().load() > 0; }

void DepthBufferState::PreDraw(EntityRenderer*, EntityState* previous) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  const DepthBufferState* before = Neighbour<DepthBufferState>(previous);
  // Coming from no depth state turns the test on; coming from another depth state only rewrites
  // the function when it differs, e.g. LESS after LEQUAL.
  if (before == nullptr) {
    gl->EnableDepthTest();
    gl->DepthFunc(function_);
  } else if (before->function_ != function_) {
    gl->DepthFunc(function_);
  }
}

void DepthBufferState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  if (gl != nullptr && next == nullptr) gl->DisableDepthTest();
}

std::string DepthBufferState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s depthf=%d>", KRV_SHORT_CLASS_NAME().c_str(),
                           DisplayName(type()), static_cast<int>(function_));
}

ColorMaskState::ColorMaskState(bool r, bool g, bool b, bool a)
    : EntityState(kEntityStateColorMask), r_(r), g_(g), b_(b), a_(a) {}

void ColorMaskState::PreDraw(EntityRenderer*, EntityState*) {
  if (GLState* gl = GLState::Current()) gl->ColorMask(r_, g_, b_, a_);
}

void ColorMaskState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  // All four channels writable is GL's default.
  if (gl != nullptr && next == nullptr) gl->ColorMask(true, true, true, true);
}

std::string ColorMaskState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s rgba=%d%d%d%d>", KRV_SHORT_CLASS_NAME().c_str(),
                           DisplayName(type()), r_, g_, b_, a_);
}

StencilState::StencilState(StencilFunc function, int32_t reference, uint32_t compare_mask,
                           uint32_t write_mask, StencilOp fail, StencilOp depth_fail,
                           StencilOp depth_pass)
    : EntityState(kEntityStateStencil),
      function_(function),
      reference_(reference),
      compare_mask_(compare_mask),
      write_mask_(write_mask),
      fail_(fail),
      depth_fail_(depth_fail),
      depth_pass_(depth_pass) {}

void StencilState::PreDraw(EntityRenderer*, EntityState* previous) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  const StencilState* before = Neighbour<StencilState>(previous);
  // From no stencil state everything is set; otherwise the function, write mask and operations are
  // each sent only when they differ.
  if (before == nullptr) {
    gl->EnableStencilTest();
    gl->StencilFunc(function_, reference_, compare_mask_);
    gl->StencilMask(write_mask_);
    gl->StencilOp(fail_, depth_fail_, depth_pass_);
    return;
  }
  // Function, reference and compare mask go out together in one StencilFunc call, so a change to
  // any one resends all three.
  if (before->function_ != function_ || before->reference_ != reference_ ||
      before->compare_mask_ != compare_mask_) {
    gl->StencilFunc(function_, reference_, compare_mask_);
  }
  if (before->write_mask_ != write_mask_) gl->StencilMask(write_mask_);
  if (before->fail_ != fail_ || before->depth_fail_ != depth_fail_ ||
      before->depth_pass_ != depth_pass_) {
    gl->StencilOp(fail_, depth_fail_, depth_pass_);
  }
}

void StencilState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  if (gl != nullptr && next == nullptr) gl->DisableStencilTest();
}

std::string StencilState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s ref=%d cmask=%d mask=%d fail=%d zfail=%d zpass=%d>",
                           KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type()), reference_,
                           static_cast<int>(compare_mask_), static_cast<int>(write_mask_),
                           static_cast<int>(fail_), static_cast<int>(depth_fail_),
                           static_cast<int>(depth_pass_));
}

ScissorState::ScissorState(int32_t x, int32_t y, int32_t width, int32_t height)
    : EntityState(kEntityStateScissor), x_(x), y_(y), width_(width), height_(height) {}

void ScissorState::PreDraw(EntityRenderer*, EntityState* previous) {
  GLState* gl = GLState::Current();
  if (gl == nullptr) return;
  const ScissorState* before = Neighbour<ScissorState>(previous);
  // The scissor test is switched on only at the start of a run; a following scissor state resends
  // the box only if any of its four values changed.
  if (before == nullptr) {
    gl->EnableScissorTest();
    gl->Scissor(x_, y_, width_, height_);
  } else if (before->x_ != x_ || before->y_ != y_ || before->width_ != width_ ||
             before->height_ != height_) {
    gl->Scissor(x_, y_, width_, height_);
  }
}

void ScissorState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  if (gl != nullptr && next == nullptr) gl->DisableScissorTest();
}

std::string ScissorState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s xy=(%d%d) >", KRV_SHORT_CLASS_NAME().c_str(),
                           DisplayName(type()), x_, y_);
}

DepthMaskState::DepthMaskState(bool flag) : EntityState(kEntityStateDepthMask), flag_(flag) {}

void DepthMaskState::PreDraw(EntityRenderer*, EntityState*) {
  if (GLState* gl = GLState::Current()) gl->DepthMask(flag_);
}

void DepthMaskState::PostDraw(EntityRenderer*, EntityState* next) {
  GLState* gl = GLState::Current();
  // Depth writes are re-enabled, GL's default, once no depth-mask state follows.
  if (gl != nullptr && next == nullptr) gl->DepthMask(true);
}

std::string DepthMaskState::StringValue() const {
  return KRVx_StringPrintf("<%s: state=%s>", KRV_SHORT_CLASS_NAME().c_str(), DisplayName(type()));
}

}  // namespace renderer
}  // namespace krvcore
