#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/graphics/geometry.h"

namespace platform {

class BitmapContext;
class GLFrame;
class Image;
class Layer;

// Draws a layer tree into a bitmap context the way the compositor would show it: for each
// visible layer its shadow, its background colour (with rounded corners), its gradient
// (gradient layers), its contents image placed by the contents gravity (a resizable image keeps
// its caps), its own drawing (text and shape layers), then its sublayers by z position (equal
// ones in order) at their positions through their transforms, then its border; the whole layer
// faded as one by its opacity, clipped to its rounded bounds when it masks to bounds (the
// shadow too) and kept only where its mask layer is opaque (the shadow too).
//
// Shadows: the shadow path's shape, or without one the alpha of everything the layer draws,
// offset by the shadow offset, blurred so that the radius is twice the Gaussian's spread, in the
// shadow colour at the shadow opacity. The blur works on the context's pixels, so a shadow keeps
// its look at any scale.
//
// GL content never reaches a layer's contents (it goes to a GL layer's renderbuffer), so the
// host says which frame stands in for a layer: usually its GL layer's last presented frame,
// stretched over the layer's bounds.
//
// Model values are drawn, not the presentation: a snapshot shows where the tree is going. A
// renderer asked for the presentation draws every layer's presentation values instead (its
// running animations applied at the current media time), so a test can look at an animation's
// frames; the tree itself is still the model's.
//
// Only the part of the contents inside the layer's contents rectangle shows, stretched as the
// whole image would be.
class LayerRenderer {
 public:
  // The GL frame standing in for a layer's contents, or null when the layer shows no GL content.
  using GLFrameSource = std::function<std::shared_ptr<const GLFrame>(const Layer& layer)>;

  explicit LayerRenderer(GLFrameSource glFrames = nullptr) : glFrames_(std::move(glFrames)) {}

  // Whether the layer given to renderInContext or renderImage is cut to its bounds when it masks
  // to them (its sublayers always are); off, a scrolling layer's whole tree can be drawn.
  bool clipsRootToBounds() const { return clipsRoot_; }
  void setClipsRootToBounds(bool clips) { clipsRoot_ = clips; }
  bool drawsPresentation() const { return drawsPresentation_; }
  void setDrawsPresentation(bool presentation) { drawsPresentation_ = presentation; }

  // Draws the layer in its own coordinate space: its bounds origin falls on the context's
  // current origin. The context's graphics state is left as it was.
  void renderInContext(const Layer& layer, BitmapContext& context) const;

  // The layer drawn into a new transparent image of its bounds size times scale (pixels per
  // point, rounded up); null for an empty size or a scale that is not positive.
  std::shared_ptr<Image> renderImage(const Layer& layer, double scale = 1.0) const;

  // Where an image of `contentSize` points goes inside `bounds` for a contents gravity name
  // ("resize" and unknown names stretch over the bounds).
  static Rect contentsRect(const std::string& gravity, const Size& contentSize, const Rect& bounds);

 private:
  void drawContents(const Layer& layer, BitmapContext& context) const;
  // Everything of the layer but its shadow and mask: background to border, sublayers included.
  void drawBody(const Layer& model, const Layer& layer, BitmapContext& context, bool root) const;
  // Whether the layer (its presented state `layer`) puts no pixel down: no background, contents,
  // own drawing, border, shadow or sublayers.
  bool drawsNothing(const Layer& model, const Layer& layer) const;
  void drawShadow(const Layer& model, const Layer& layer, BitmapContext& context, bool root) const;
  // Draws the layer (the tree of `model`, the values of `shown`), moved first from its
  // superlayer's bounds space into its own when `place` is set.
  void render(const Layer& model, BitmapContext& context, bool place) const;
  // Moves the context from a superlayer's bounds space into the sublayer's.
  static void placeSublayer(const Layer& sublayer, BitmapContext& context);

  GLFrameSource glFrames_;
  bool drawsPresentation_ = false;
  bool clipsRoot_ = true;
};

}  // namespace platform
