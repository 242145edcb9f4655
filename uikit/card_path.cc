#include "uikit/card_path.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/shadow_blur.h"

namespace {

// The cards' look: their shadows were drawn with box passes each as wide as a Gaussian of half
// the blur (radius half the blur times the square root of 3), three in a row, which spreads
// further than that Gaussian. The spread of those same passes keeps the cards as they were.
double CardShadowSpread(double blurPixels) {
  if (!(blurPixels > 0)) return 0;
  const double box = std::max(1.0, std::round(blurPixels / 2 * std::sqrt(3.0)));
  return std::sqrt(box * (box + 1));
}

}  // namespace

void KRVx_VNTPath::moveTo(double x, double y) {
  steps_.push_back({Step::kMove, x, y});
  current_ = subpathStart_ = {x, y};
}

void KRVx_VNTPath::lineTo(double x, double y) {
  steps_.push_back({Step::kLine, x, y});
  current_ = {x, y};
}

void KRVx_VNTPath::closePath() {
  steps_.push_back({Step::kClose});
  current_ = subpathStart_;
}

void KRVx_VNTPath::arcTo(double x1, double y1, double x2, double y2, double radius) {
  const double ax = current_.x - x1, ay = current_.y - y1;  // corner to the current point
  const double bx = x2 - x1, by = y2 - y1;                  // corner to the second point
  const double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
  const double cross = ax * by - ay * bx;
  if (radius <= 0 || la == 0 || lb == 0 || std::fabs(cross) < 1e-12 * la * lb) {
    lineTo(x1, y1);
    return;
  }
  const double cosTheta = std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0);
  const double theta = std::acos(cosTheta);  // angle at the corner
  const double tangent = radius / std::tan(theta / 2);
  const double ux = ax / la, uy = ay / la, vx = bx / lb, vy = by / lb;
  const platform::Point t1{x1 + ux * tangent, y1 + uy * tangent};
  const platform::Point t2{x1 + vx * tangent, y1 + vy * tangent};
  // The centre lies on the bisector, radius / sin(theta / 2) from the corner.
  const double bisX = ux + vx, bisY = uy + vy;
  const double bisLength = std::hypot(bisX, bisY);
  const double distance = radius / std::sin(theta / 2);
  const platform::Point centre{x1 + bisX / bisLength * distance, y1 + bisY / bisLength * distance};
  lineTo(t1.x, t1.y);
  Step arc{Step::kArc, centre.x, centre.y};
  arc.radius = radius;
  arc.start = std::atan2(t1.y - centre.y, t1.x - centre.x);
  arc.end = std::atan2(t2.y - centre.y, t2.x - centre.x);
  // Turning from the incoming direction (towards the corner, -u) to the outgoing (v): a positive
  // cross product turns with increasing angles.
  arc.clockwise = (-ux) * vy - (-uy) * vx > 0;
  steps_.push_back(arc);
  current_ = t2;
}

void KRVx_VNTPath::addTo(platform::BitmapContext& context) const {
  for (const Step& step : steps_) {
    switch (step.kind) {
      case Step::kMove:
        context.moveTo(step.x, step.y);
        break;
      case Step::kLine:
        context.lineTo(step.x, step.y);
        break;
      case Step::kArc:
        context.addArc({step.x, step.y}, step.radius, step.start, step.end, step.clockwise);
        break;
      case Step::kClose:
        context.closePath();
        break;
    }
  }
}

void KRVx_VNTFillPathWithShadow(platform::BitmapContext& context, const KRVx_VNTPath& path,
                                double scale, const platform::Color& fill,
                                const platform::Size& offset, double blur,
                                const platform::Color& shadowColor) {
  const int width = context.width();
  const int height = context.height();
  auto coverage = platform::BitmapContext::createAlpha(width, height);
  if (coverage && shadowColor.alpha > 0) {
    coverage->scale(scale, scale);
    coverage->translate(offset.width, offset.height);
    coverage->setFillColor({0, 0, 0, 1});
    path.addTo(*coverage);
    coverage->fillPath();
    auto shadow =
        platform::ShadowImageFromCoverage(*coverage, CardShadowSpread(blur * scale), shadowColor,
                                          scale);
    context.drawImage(*shadow, platform::Rect(0, 0, width / scale, height / scale));
  }
  context.setFillColor(fill);
  path.addTo(context);
  context.fillPath();
}
