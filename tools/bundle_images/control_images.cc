// The map controls' images, drawn with the platform's bitmap contexts: the compass face and
// needle and the two logo images (text needs the contexts' fonts).

#include "tools/bundle_images/control_images.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"

namespace bundle_images {
namespace {

using platform::BitmapContext;
using platform::Color;
using platform::Rect;

using Drawing = std::function<void(BitmapContext&)>;

bool Write(const std::string& folder, const std::string& name, double width, double height,
           const Drawing& draw) {
  for (int scale : {1, 2}) {
    auto context =
        BitmapContext::createRGB(static_cast<int>(width * scale), static_cast<int>(height * scale));
    if (!context) return false;
    context->scale(scale, scale);
    draw(*context);
    auto png = platform::EncodePNG(*context->makeImage(scale));
    if (!png) return false;
    const std::string path = folder + "/" + name + (scale == 2 ? "@2x" : "") + ".png";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png->bytes()),
              static_cast<std::streamsize>(png->size()));
    if (!out) return false;
  }
  return true;
}

// A white disc with a soft grey rim: the compass's face, 40 points across.
void CompassFace(BitmapContext& c) {
  c.setFillColor(Color::white(0, 0.12));
  c.addEllipseInRect(Rect(1, 2, 38, 38));
  c.fillPath();
  c.setFillColor(Color::white(1));
  c.addEllipseInRect(Rect(1, 1, 38, 38));
  c.fillPath();
  c.setStrokeColor(Color::white(0.8));
  c.setLineWidth(1);
  c.addEllipseInRect(Rect(1.5, 1.5, 37, 37));
  c.strokePath();
}

// The needle, pointing up: a red northern half and a grey southern half, 12 by 32 points.
void CompassNeedle(BitmapContext& c) {
  c.setFillColor({0.86, 0.27, 0.22, 1});
  c.moveTo(6, 0);
  c.lineTo(12, 16);
  c.lineTo(0, 16);
  c.closePath();
  c.fillPath();
  c.setFillColor(Color::white(0.62));
  c.moveTo(0, 16);
  c.lineTo(12, 16);
  c.lineTo(6, 32);
  c.closePath();
  c.fillPath();
}

// The word mark in a 60 by 22 point box: the letters in one colour inside a 2-point stroke of
// the other, so that the mark reads on any map.
Drawing Logo(Color letters, Color stroke) {
  return [letters, stroke](BitmapContext& c) {
    const platform::TextFont font{"DejaVu Sans", 13, true};
    const platform::Point origin{3, 2};
    c.setFillColor(stroke);
    for (int dy = -2; dy <= 2; ++dy) {
      for (int dx = -2; dx <= 2; ++dx) {
        if (dx * dx + dy * dy > 5 || (dx == 0 && dy == 0)) continue;
        c.drawText("Orvane", font, {origin.x + dx, origin.y + dy});
      }
    }
    c.setFillColor(letters);
    c.drawText("Orvane", font, origin);
  };
}

}  // namespace

bool WriteControlImages(const std::string& folder) {
  const Color dark = Color::white(0.33);
  const Color light = Color::white(1);
  return Write(folder, "button_compass", 40, 40, CompassFace) &&
         Write(folder, "ic_compass_needle", 12, 32, CompassNeedle) &&
         Write(folder, "orvanelogo_56x20_with_2_stroke_color_60x22pt", 60, 22, Logo(dark, light)) &&
         Write(folder, "orvanelogo_light_56x20_with_2_stroke_color_60x22pt", 60, 22,
               Logo(light, Color::white(0, 0.6)));
}

}  // namespace bundle_images
