/*
 * Builds the vector map's bitmap resources and writes them as PNG files into one folder: nine road
 * alpha levels, a normal and a dimmed route colour strip, and, for scales 1 to 3, a base sprite
 * atlas plus day and night navigation atlases. Each atlas is a Layout, its pixel size paired with
 * a rectangle per sprite name, which DrawAtlas fills by rendering each sprite's Shader at scale 1
 * inside its rectangle. The layout and shader code must agree on sprite names and sizes, and the
 * printed rectangles come from the same Layout that was drawn.
 */
#include "tools/bundle_images/vector_images.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace bundle_images {
namespace {

struct Color {
  double r, g, b;
};
struct Rect {
  int x, y, w, h;
};
using Layout = std::pair<std::pair<int, int>, std::map<std::string, Rect>>;

Shade Opaque(Color c) { return {c.r, c.g, c.b, 1.0}; }

// --- Road alpha profile ------------------------------------------------------------------------
// The stroke spans s = 0.25 .. 0.75 (left edge at 0.75, right edge at 0.25) and t = 0 at the far
// edge of a cap to t = 0.5 .. 0.8 along the body. The profile is opaque inside, with a soft edge
// of about one texel of the largest level, and rounds off towards t = 0.

constexpr std::pair<int, int> kRoadLevels[] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                                               {8, 2},    {4, 1},    {2, 1},   {1, 1}};

double RoadAlpha(double s, double t, double soft) {
  // dx is 0 on the centre line and 1 at s = 0.25 or 0.75. dy is 0 along the body and reaches 1 at
  // t = 0, so the cap is the half ellipse where hypot(dx, dy) reaches 1.
  const double dx = std::abs(s - 0.5) / 0.25;
  const double dy = std::max(0.0, 0.5 - t) / 0.5;
  const double d = std::hypot(dx, dy);
  // At d = 1 alpha is 0.5, and alpha changes by one for each step of soft in d: with soft 0.0625,
  // d = 0.9 gives 2.1, clamped to 1.
  return std::max(0.0, std::min(1.0, (1.0 - d) / soft + 0.5));
}

Pixels RoadLevel(int width, int height) {
  // soft is one texel in d units, with a floor of 0.02: width 64 gives 1 / 16 = 0.0625, while
  // width 256 would give 0.015625 and so uses 0.02.
  const double soft = std::max(1.0 / (width * 0.25), 0.02);
  Pixels pixels = Render(width, height, 1, [&](double x, double y) -> std::optional<Shade> {
    // The shader never returns nothing, so every sample counts and its alpha alone shapes the
    // stroke.
    return Shade{1.0, 1.0, 1.0, RoadAlpha(x / width, y / height, soft)};
  });
  // Fully transparent texels keep a white colour like the rest of the level.
  for (auto& row : pixels.rows) {
    for (size_t i = 0; i + 4 <= row.size(); i += 4) {
      // Render writes 0, 0, 0, 0 where coverage is zero, so only the colour bytes change here and
      // alpha stays 0.
      if (row[i + 3] == 0) row[i] = row[i + 1] = row[i + 2] = 255;
    }
  }
  return pixels;
}

// --- Route colours: one row per route state, across the line from edge to edge ----------------

constexpr Color kRouteColors[] = {
    {0.20, 0.45, 0.95}, {0.55, 0.60, 0.70}, {0.95, 0.55, 0.10}, {0.85, 0.15, 0.15}};

Pixels RouteTexture(bool dim) {
  Pixels pixels{16, 4, {}};
  for (int y = 0; y < pixels.height; ++y) {
    Color c = kRouteColors[y];
    // Dimming halves the distance to mid grey: 0.20 becomes 0.35.
    if (dim) c = {0.5 * c.r + 0.25, 0.5 * c.g + 0.25, 0.5 * c.b + 0.25};
    std::vector<uint8_t> row;
    for (int x = 0; x < pixels.width; ++x) {
      // The first and last columns are darkened to 70 %: a channel of 0.20 gives RoundEven(35.7) =
      // 36.
      const double k = x == 0 || x == pixels.width - 1 ? 0.7 : 1.0;
      row.insert(row.end(), {static_cast<uint8_t>(RoundEven(c.r * k * 255)),
                             static_cast<uint8_t>(RoundEven(c.g * k * 255)),
                             static_cast<uint8_t>(RoundEven(c.b * k * 255)), 255});
    }
    pixels.rows.push_back(std::move(row));
  }
  return pixels;
}

// --- Sprites -----------------------------------------------------------------------------------

Shader Disc(int size, Color fill, std::optional<Color> ring = std::nullopt,
            double ringWidth = 0.0) {
  const double c = size / 2.0;
  return [=](double x, double y) -> std::optional<Shade> {
    const double d = std::hypot(x - c, y - c);
    // The radius is half the size less half a pixel: size 32 gives centre 16 and radius 15.5, and
    // a ring width of 2.5 covers distances above 13.
    if (d > c - 0.5) return std::nullopt;
    if (ring && d > c - 0.5 - ringWidth) return Opaque(*ring);
    return Opaque(fill);
  };
}

// A triangle pointing up: apex at the top centre.
Shader Pointer(int width, int height) {
  return [=](double x, double y) -> std::optional<Shade> {
    // The half width grows linearly from 0 at the apex (y = 0) to width / 2 at the base.
    const double half = (y / height) * (width / 2.0);
    if (std::abs(x - width / 2.0) <= half) return Shade{0.16, 0.45, 0.95, 1.0};
    return std::nullopt;
  };
}

// An arrow head pointing up inside the disc's square.
Shader Chevron(int size, Color color) {
  const double c = size / 2.0;
  return [=](double x, double y) -> std::optional<Shade> {
    const double u = (x - c) / c;
    const double v = (y - c) / c;
    // u and v run from -1 to 1 across the square, and the head spans v from -0.7, its tip, to 0.6.
    if (v < -0.7 || v > 0.6) return std::nullopt;
    const bool outer = std::abs(u) <= (v + 0.7) * 0.55;
    // The notch cuts a wedge up from the base, starting at v = 0.25. At v = 0.6 the head covers
    // |u| up to 0.715, less the notch below 0.56, which leaves two prongs.
    const bool notch = v > 0.25 && std::abs(u) < (v - 0.25) * 1.6;
    if (outer && !notch) return Opaque(color);
    return std::nullopt;
  };
}

constexpr Color kMeasleColors[] = {
    {0.86, 0.27, 0.22}, {0.95, 0.55, 0.10}, {0.95, 0.80, 0.15}, {0.35, 0.70, 0.30},
    {0.15, 0.60, 0.65}, {0.20, 0.45, 0.90}, {0.45, 0.30, 0.80}, {0.75, 0.30, 0.70},
    {0.55, 0.40, 0.30}, {0.40, 0.40, 0.40},
};
constexpr const char* kMeasleNames[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};

// Returns the ten lettered names, then blank, then dot: twelve in all. BaseLayout places measles
// by their index in this order at scales 2 and 3.
std::vector<std::string> Measles() {
  std::vector<std::string> names;
  for (const char* n : kMeasleNames) names.push_back(std::string("Measle_") + n);
  names.push_back("Measle_blank");
  names.push_back("Measle_dot");
  return names;
}

// This sets the order of the printed list; the atlas itself is drawn in the map's name order.
std::vector<std::string> BaseOrder() {
  std::vector<std::string> order = {"Blue_dot_off", "Direction_pointer", "Gray_dot_old_location"};
  for (const std::string& name : Measles()) order.push_back(name);
  return order;
}

std::pair<int, int> PointerSize(int scale) {
  return scale == 1 ? std::pair{8, 6} : scale == 2 ? std::pair{16, 12} : std::pair{26, 18};
}

// Rectangles by sprite name, and the atlas size, for one scale.
Layout BaseLayout(int scale) {
  const int dot = 32 * scale;
  const auto [pw, ph] = PointerSize(scale);
  const int m = 30 * scale;
  std::map<std::string, Rect> rects;
  if (scale == 1) {
    // Two dots in a column, the pointer beside them, measles in two columns below.
    rects["Gray_dot_old_location"] = {1, 1, dot, dot};
    rects["Blue_dot_off"] = {1, dot + 2, dot, dot};
    rects["Direction_pointer"] = {dot + 2, 1, pw, ph};
    const std::vector<std::string> left = {"Measle_dot", "Measle_blank", "Measle_j",
                                           "Measle_i",   "Measle_h",     "Measle_g"};
    const std::vector<std::string> right = {"Measle_f", "Measle_e", "Measle_d",
                                            "Measle_c", "Measle_b", "Measle_a"};
    for (const auto& [column, names] : {std::pair{1, left}, std::pair{m + 2, right}}) {
      for (size_t k = 0; k < names.size(); ++k) {
        // Rectangles are one pixel apart. At scale 1 the measle columns start at x 1 and 32 and
        // the rows at y 67 + 31k, so the sixth row ends at 252, within the height of 254.
        rects[names[k]] = {column, 2 * dot + 3 + static_cast<int>(k) * (m + 1), m, m};
      }
    }
    // The atlas sizes are fixed per scale, and DrawAtlas rejects the whole atlas when a rectangle
    // crosses them.
    return {{64, 254}, rects};
  }
  const std::vector<std::string> measles = Measles();
  rects["Gray_dot_old_location"] = {1, 1, dot, dot};
  rects["Blue_dot_off"] = {1, dot + 2, dot, dot};
  if (scale == 2) {
    // Seven measles in a column beside the dots, then the pointer; five below the dots.
    for (int k = 0; k < 7; ++k) rects[measles[k]] = {dot + 2, 1 + k * (m + 1), m, m};
    // At scale 2 the measle column at x 66 ends at y 427, so the pointer occupies 428 to 440 of
    // 442.
    rects["Direction_pointer"] = {dot + 2, 1 + 7 * (m + 1), pw, ph};
    for (int k = 0; k < 5; ++k) rects[measles[7 + k]] = {1, 2 * dot + 3 + k * (m + 1), m, m};
    return {{128, 442}, rects};
  }
  // Scale 3: four columns of three measles beside the dots, the pointer at the right.
  for (int k = 0; k < 12; ++k) {
    const int column = k % 4, row = k / 4;
    // At scale 3 the columns start at x 98 + 91 × column, and the last one ends at 461; the
    // pointer at 462 with width 26 ends at 488 of 512.
    rects[measles[k]] = {dot + 2 + column * (m + 1), 1 + row * (m + 1), m, m};
  }
  rects["Direction_pointer"] = {dot + 2 + 4 * (m + 1), 1, pw, ph};
  return {{512, 274}, rects};
}

Shader BaseShade(const std::string& name, int scale) {
  const int size = 32 * scale;
  const Color white{1.0, 1.0, 1.0};
  if (name == "Gray_dot_old_location") return Disc(size, {0.62, 0.62, 0.62}, white, 2.5 * scale);
  if (name == "Blue_dot_off") return Disc(size, {0.16, 0.45, 0.95}, white, 2.5 * scale);
  if (name == "Direction_pointer") {
    const auto [pw, ph] = PointerSize(scale);
    return Pointer(pw, ph);
  }
  const int m = 30 * scale;
  if (name == "Measle_blank") return Disc(m, white, Color{0.55, 0.55, 0.55}, 1.5 * scale);
  if (name == "Measle_dot") return Disc(m, {0.86, 0.27, 0.22}, white, 3.0 * scale);
  // The letter after the underscore picks the colour index in kMeasleNames, so Measle_c takes the
  // third colour.
  const std::string letter = name.substr(name.find('_') + 1);
  const auto index = std::find(std::begin(kMeasleNames), std::end(kMeasleNames), letter) -
                     std::begin(kMeasleNames);
  return Disc(m, kMeasleColors[index], white, 1.5 * scale);
}

Layout NavLayout(int scale) {
  const int size = 69 * scale;
  const std::pair<int, int> atlas =
      scale == 1 ? std::pair{128, 142} : scale == 2 ? std::pair{256, 280} : std::pair{256, 418};
  // The chevron sits one pixel below the disc: at scale 3 the size is 207, which places it at y
  // 209, ending at 416 of 418.
  return {atlas, {{"disc", {1, 1, size, size}}, {"chevron", {1, size + 2, size, size}}}};
}

// Each sprite sampled in its own rectangle of a transparent atlas; false when one does not fit.
std::optional<Pixels> DrawAtlas(const Layout& layout,
                                const std::function<Shader(const std::string&)>& shadeFor) {
  const auto [width, height] = layout.first;
  // The canvas starts all zero (transparent black), so pixels outside every rectangle stay empty.
  Pixels canvas{width, height, std::vector<std::vector<uint8_t>>(
                                   height, std::vector<uint8_t>(4 * width, 0))};
  for (const auto& [name, r] : layout.second) {
    // One sprite out of bounds discards the whole atlas rather than clipping it.
    if (r.x + r.w > width || r.y + r.h > height) return std::nullopt;
    const Pixels sprite = Render(r.w, r.h, 1, shadeFor(name));
    for (int row = 0; row < r.h; ++row) {
      std::copy(sprite.rows[row].begin(), sprite.rows[row].end(),
                canvas.rows[r.y + row].begin() + 4 * r.x);
    }
  }
  return canvas;
}

std::string RectText(const Rect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", r.x, r.y, r.w, r.h);
  return text;
}

}  // namespace

bool WriteVectorImages(const std::string& folder) {
  for (const auto& [w, h] : kRoadLevels) {
    const std::string name = "road_" + std::to_string(w) + "-" + std::to_string(h) + ".png";
    // Any failure stops at once, and files already written stay in the folder.
    if (!WritePNG(folder + "/" + name, RoadLevel(w, h))) return false;
  }
  if (!WritePNG(folder + "/polyline_colors_texture.png", RouteTexture(false)) ||
      !WritePNG(folder + "/polyline_colors_texture_dim.png", RouteTexture(true))) {
    return false;
  }
  for (int scale : {1, 2, 3}) {
    const Layout base = BaseLayout(scale);
    const auto atlas = DrawAtlas(base, [scale](const std::string& name) {
      return BaseShade(name, scale);
    });
    const std::string suffix = "-0-" + std::to_string(scale) + "x.png";
    if (!atlas || !WritePNG(folder + "/KRVSprites" + suffix, *atlas)) return false;
    std::printf("KRVSprites %dx (%d, %d)\n", scale, base.first.first, base.first.second);
    for (const std::string& name : BaseOrder()) {
      // at throws for a name without a rectangle; every BaseLayout branch places all fifteen names
      // in BaseOrder.
      const Rect& r = base.second.at(name);
      std::printf("  {\"KRVSprites%s\", %d, %d, %d, %d}\n", name.c_str(), r.x, r.y, r.w, r.h);
    }
    for (const bool day : {true, false}) {
      const char* family = day ? "KRVNavSprites" : "KRVNavNightModeSprites";
      const Layout nav = NavLayout(scale);
      const Color chevron = day ? Color{0.16, 0.45, 0.95} : Color{0.45, 0.75, 1.0};
      const Color discFill = day ? Color{1.0, 1.0, 1.0} : Color{0.15, 0.17, 0.22};
      // s must equal NavLayout's sprite size, so that each shader fills its 69 × scale rectangle.
      const int s = 69 * scale;
      const std::map<std::string, Shader> shades = {
          {"disc", Disc(s, discFill, Color{0.55, 0.55, 0.55}, 1.5 * scale)},
          {"chevron", Chevron(s, chevron)}};
      // shades holds exactly the two names NavLayout places, so at always finds one.
      const auto image = DrawAtlas(nav, [&](const std::string& name) { return shades.at(name); });
      if (!image || !WritePNG(folder + "/" + family + suffix, *image)) return false;
      std::printf("%s %dx (%d, %d) disc %s chevron %s\n", family, scale, nav.first.first,
                  nav.first.second, RectText(nav.second.at("disc")).c_str(),
                  RectText(nav.second.at("chevron")).c_str());
    }
  }
  return true;
}

}  // namespace bundle_images
