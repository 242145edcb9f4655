#include "platform/animation/layer_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/animation/gradient_layer.h"
#include "platform/animation/layer.h"
#include "platform/gl/gl_frame.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image.h"
#include "platform/graphics/shadow_blur.h"
#include "platform/graphics/shape_path.h"

namespace platform {
namespace {

// Where the content sits for the gravities that keep its size: fractions of the free space
// left and above it (y runs down, so "top" is the smaller y).
struct Anchor {
  const char* name;
  double x;
  double y;
};
constexpr Anchor kAnchors[] = {
    {"center", 0.5, 0.5}, {"top", 0.5, 0},      {"bottom", 0.5, 1},
    {"left", 0, 0.5},     {"right", 1, 0.5},    {"topLeft", 0, 0},
    {"topRight", 1, 0},   {"bottomLeft", 0, 1}, {"bottomRight", 1, 1},
};

std::vector<GradientStop> GradientStops(const GradientLayer& layer) {
  std::vector<Color> colors = layer.colors();
  std::vector<double> locations = layer.locations();
  std::vector<GradientStop> stops;
  for (size_t i = 0; i < colors.size(); ++i) {
    double location;
    if (locations.size() == colors.size()) {
      location = locations[i];
    } else {
      // Without a location for every colour the colours spread evenly.
      location = colors.size() == 1 ? 0 : static_cast<double>(i) / (colors.size() - 1);
    }
    stops.push_back({location, colors[i]});
  }
  return stops;
}

// The corner radius as drawn: never more than half the shorter side.
double CornerRadius(const Layer& layer) {
  const Size size = layer.bounds().size;
  return std::max(0.0, std::min({layer.cornerRadius(), size.width / 2, size.height / 2}));
}

// Narrows the clip to the layer's bounds, with its rounded corners.
void ClipToShape(const Layer& layer, BitmapContext& context) {
  const double radius = CornerRadius(layer);
  if (radius > 0) {
    ShapePath::roundedRect(layer.bounds(), radius).addTo(context);
    context.clipToPath();
  } else {
    context.clipToRect(layer.bounds());
  }
}

}  // namespace

Rect LayerRenderer::contentsRect(const std::string& gravity, const Size& content,
                                 const Rect& bounds) {
  if (content.width <= 0 || content.height <= 0) return bounds;
  if (gravity == "resizeAspect" || gravity == "resizeAspectFill") {
    double sx = bounds.size.width / content.width, sy = bounds.size.height / content.height;
    double s = gravity == "resizeAspect" ? std::min(sx, sy) : std::max(sx, sy);
    double w = content.width * s, h = content.height * s;
    return Rect(bounds.minX() + (bounds.size.width - w) / 2,
                bounds.minY() + (bounds.size.height - h) / 2, w, h);
  }
  for (const Anchor& anchor : kAnchors) {
    if (gravity != anchor.name) continue;
    return Rect(bounds.minX() + (bounds.size.width - content.width) * anchor.x,
                bounds.minY() + (bounds.size.height - content.height) * anchor.y, content.width,
                content.height);
  }
  return bounds;
}

void LayerRenderer::drawContents(const Layer& layer, BitmapContext& context) const {
  Rect bounds = layer.bounds();
  if (glFrames_) {
    if (std::shared_ptr<const GLFrame> frame = glFrames_(layer)) {
      // The frame was drawn at the layer's drawable size: it covers the bounds exactly.
      context.drawImage(*frame->toImage(), bounds);
      return;
    }
  }
  const std::shared_ptr<const Image>& image = layer.contents();
  if (!image) return;
  double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1.0;
  const Rect part = layer.contentsRect();
  if (part == Rect(0, 0, 1, 1)) {
    Size size{image->pixelWidth() / scale, image->pixelHeight() / scale};
    context.drawImage(*image, contentsRect(layer.contentsGravity(), size, bounds));
    return;
  }
  const double pw = image->pixelWidth(), ph = image->pixelHeight();
  const Rect source(part.minX() * pw, part.minY() * ph, part.size.width * pw,
                    part.size.height * ph);
  Size size{source.size.width / scale, source.size.height / scale};
  context.drawImagePart(*image, source, contentsRect(layer.contentsGravity(), size, bounds));
}

void LayerRenderer::renderInContext(const Layer& layer, BitmapContext& context) const {
  render(layer, context, false);
}

void LayerRenderer::render(const Layer& model, BitmapContext& context, bool place) const {
  std::shared_ptr<Layer> presented;
  if (drawsPresentation_ && !model.isPresentationCopy()) presented = model.presentationLayer();
  const Layer& layer = presented ? *presented : model;
  double opacity = layer.opacity();
  if (layer.isHidden() || !(opacity > 0)) return;
  context.saveGState();
  if (place) placeSublayer(layer, context);
  // Sublayers overlapping inside a faded layer must not show through each other, and a mask
  // clips the layer drawn as a whole (its shadow too): both need the layer in a group of its
  // own.
  bool faded = opacity < 1;
  const std::shared_ptr<Layer>& mask = model.mask();
  bool grouped = faded || mask;
  // A group of nothing laid over what is there leaves it as it was: a layer that draws nothing
  // (an idle ripple layer under its circular mask) costs no group, and no bitmap as large as
  // the clip. Other blend modes change the destination even with nothing, so they keep it.
  if (grouped && context.blendMode() == BlendMode::Normal && drawsNothing(model, layer)) {
    context.restoreGState();
    return;
  }
  if (faded) context.setAlpha(context.alpha() * opacity);
  if (grouped) context.beginTransparencyLayer();
  context.setBlendMode(BlendMode::Normal);
  drawShadow(model, layer, context, !place);
  drawBody(model, layer, context, !place);
  if (mask) {
    // The mask's own drawing, composited as a whole, keeps the layer only where it is opaque.
    context.saveGState();
    context.setAlpha(1);
    context.setBlendMode(BlendMode::DestinationIn);
    context.beginTransparencyLayer();
    render(*mask, context, true);
    context.endTransparencyLayer();
    context.restoreGState();
  }
  if (grouped) context.endTransparencyLayer();
  context.restoreGState();
}

bool LayerRenderer::drawsNothing(const Layer& model, const Layer& layer) const {
  if (glFrames_ || layer.drawsInContext() || !model.sublayers().empty()) return false;
  if (layer.contents() || dynamic_cast<const GradientLayer*>(&layer)) return false;
  const std::optional<Color> background = layer.backgroundColor();
  if (background && background->alpha > 0) return false;
  const std::optional<Color> border = layer.borderColor();
  if (layer.borderWidth() > 0 && border && border->alpha > 0) return false;
  const std::optional<Color> shadow = layer.shadowColor();
  return !(shadow && shadow->alpha > 0 && layer.shadowOpacity() > 0);
}

void LayerRenderer::drawBody(const Layer& model, const Layer& layer, BitmapContext& context,
                             bool root) const {
  const Rect bounds = layer.bounds();
  const double radius = CornerRadius(layer);
  context.saveGState();
  if (std::optional<Color> background = layer.backgroundColor()) {
    context.setFillColor(*background);
    if (radius > 0) {
      ShapePath::roundedRect(bounds, radius).addTo(context);
      context.fillPath();
    } else {
      context.fillRect(bounds);
    }
  }
  if (const auto* gradient = dynamic_cast<const GradientLayer*>(&layer)) {
    std::vector<GradientStop> stops = GradientStops(*gradient);
    if (!stops.empty()) {
      Point start = gradient->startPoint(), end = gradient->endPoint();
      auto toBounds = [&](const Point& p) {
        return Point{bounds.minX() + p.x * bounds.size.width,
                     bounds.minY() + p.y * bounds.size.height};
      };
      context.saveGState();
      context.clipToRect(bounds);
      context.drawLinearGradient(toBounds(start), toBounds(end), stops);
      context.restoreGState();
    }
  }
  const bool clips = layer.masksToBounds() && (clipsRoot_ || !root);
  if (clips) ClipToShape(layer, context);
  drawContents(layer, context);
  // A layer's own drawing is its content: like an image of its bounds, it ends at them,
  // unless it draws a shape.
  context.saveGState();
  if (layer.clipsDrawingToBounds()) context.clipToRect(bounds);
  layer.drawInContext(context);
  context.restoreGState();
  for (const std::shared_ptr<Layer>& sublayer : model.sublayersInDrawingOrder()) {
    render(*sublayer, context, true);
  }
  // The border lies inside the bounds, above the sublayers.
  const double width = layer.borderWidth();
  const std::optional<Color> border = layer.borderColor();
  if (width > 0 && border && border->alpha > 0) {
    const double inset = std::min({width, bounds.size.width, bounds.size.height}) / 2;
    const Rect inner(bounds.minX() + inset, bounds.minY() + inset, bounds.size.width - 2 * inset,
                     bounds.size.height - 2 * inset);
    context.setStrokeColor(*border);
    context.setLineWidth(width);
    ShapePath::roundedRect(inner, std::max(0.0, radius - inset)).addTo(context);
    context.strokePath();
  }
  context.restoreGState();
}

void LayerRenderer::drawShadow(const Layer& model, const Layer& layer, BitmapContext& context,
                               bool root) const {
  const std::optional<Color> color = layer.shadowColor();
  const double opacity = std::min(layer.shadowOpacity(), 1.0);
  if (!color || !(opacity > 0) || !(color->alpha > 0)) return;
  const std::optional<ShapePath> path = layer.shadowPath();
  if (path && path->isEmpty()) return;
  const AffineTransform ctm = context.transform();
  const auto toDevice = ctm.inverted();
  if (!toDevice) return;
  // Blurred in pixels: the radius is twice the Gaussian's spread, as for the cards' shadows.
  const double pixelsPerPoint = std::sqrt(std::fabs(ctm.a * ctm.d - ctm.b * ctm.c));
  const double sigma = std::max(0.0, layer.shadowRadius()) * pixelsPerPoint / 2;
  const int reach = BlurReach(sigma) + 1;
  const Size offset = layer.shadowOffset();
  // Only the pixels the shadow can reach are blurred: around the path's outline when there is
  // one, the whole context (and what the blur brings in from beyond it) otherwise.
  const Rect canvas(-reach, -reach, context.width() + 2.0 * reach, context.height() + 2.0 * reach);
  Rect area = canvas;
  if (path) {
    const Rect box = path->boundingBox();
    const Point corners[] = {{box.minX(), box.minY()}, {box.maxX(), box.minY()},
                             {box.minX(), box.maxY()}, {box.maxX(), box.maxY()}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (const Point& corner : corners) {
      const Point p = ctm.apply({corner.x + offset.width, corner.y + offset.height});
      minX = std::min(minX, p.x);
      minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x);
      maxY = std::max(maxY, p.y);
    }
    area = RectIntersection(canvas, Rect(minX - reach, minY - reach, maxX - minX + 2.0 * reach,
                                         maxY - minY + 2.0 * reach));
  }
  const double x0 = std::floor(area.minX()), y0 = std::floor(area.minY());
  const double x1 = std::ceil(area.maxX()), y1 = std::ceil(area.maxY());
  if (!(x1 > x0 && y1 > y0) || x1 - x0 > 1 << 15 || y1 - y0 > 1 << 15) return;
  auto coverage =
      BitmapContext::createAlpha(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  if (!coverage) return;
  coverage->translate(-x0, -y0);
  coverage->concat(ctm);
  coverage->translate(offset.width, offset.height);
  if (path) {
    coverage->setFillColor({0, 0, 0, 1});
    path->addTo(*coverage);
    coverage->fillPath();
  } else {
    // Without a path the shadow follows the alpha of all the layer draws.
    drawBody(model, layer, *coverage, root);
  }
  const auto image = ShadowImageFromCoverage(
      *coverage, sigma, Color{color->red, color->green, color->blue, color->alpha * opacity}, 1);
  context.saveGState();
  // A layer masking to its bounds cuts its shadow there too.
  if (layer.masksToBounds() && (clipsRoot_ || !root)) ClipToShape(layer, context);
  context.concat(*toDevice);
  context.drawImage(*image, Rect(x0, y0, x1 - x0, y1 - y0));
  context.restoreGState();
}

void LayerRenderer::placeSublayer(const Layer& sublayer, BitmapContext& context) {
  // From the superlayer's bounds space to the sublayer's: to its position, through its
  // transform about the anchor point, then back by the anchor and the bounds origin.
  const Rect subBounds = sublayer.bounds();
  const Point position = sublayer.position();
  const Point anchor = sublayer.anchorPoint();
  context.translate(position.x, position.y);
  const AffineTransform transform = sublayer.transform();
  if (!transform.isIdentity()) context.concat(transform);
  context.translate(-anchor.x * subBounds.size.width - subBounds.minX(),
                    -anchor.y * subBounds.size.height - subBounds.minY());
}

std::shared_ptr<Image> LayerRenderer::renderImage(const Layer& layer, double scale) const {
  Rect bounds = layer.bounds();
  if (!(scale > 0) || !std::isfinite(scale)) return nullptr;
  double w = std::ceil(bounds.size.width * scale), h = std::ceil(bounds.size.height * scale);
  if (!(w >= 1 && h >= 1 && w <= 1 << 15 && h <= 1 << 15)) return nullptr;
  auto context = BitmapContext::createRGB(static_cast<int>(w), static_cast<int>(h));
  if (!context) return nullptr;
  context->scale(scale, scale);
  context->translate(-bounds.minX(), -bounds.minY());
  renderInContext(layer, *context);
  return context->makeImage(scale);
}

}  // namespace platform
