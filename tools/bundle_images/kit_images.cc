// The kits' placeholder images, drawn as plain shapes in the kits' house colours.

#include "tools/bundle_images/kit_images.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/bundle_images/sampled_image.h"

namespace bundle_images {
namespace {

Shade Rgb(int r, int g, int b, int a = 255) { return {r / 255.0, g / 255.0, b / 255.0, a / 255.0}; }

const Shade kBlue = Rgb(76, 144, 249);
const Shade kRed = Rgb(225, 76, 65);
const Shade kGrey = Rgb(117, 117, 117);
const Shade kDivider = Rgb(224, 224, 224);

double SegmentDistance(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// A stroke of the width along the polyline through the points.
Shader Stroke(std::vector<std::pair<double, double>> points, double width, Shade shade) {
  return [points = std::move(points), width, shade](double x, double y) -> std::optional<Shade> {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      if (SegmentDistance(x, y, points[i].first, points[i].second, points[i + 1].first,
                          points[i + 1].second) <= width / 2) {
        return shade;
      }
    }
    return std::nullopt;
  };
}

Shader Solid(Shade shade) {
  return [shade](double, double) -> std::optional<Shade> { return shade; };
}

// A rounded rectangle filling the image.
Shader Rounded(double width, double height, double radius, Shade shade) {
  return [=](double x, double y) -> std::optional<Shade> {
    const double cx = std::clamp(x, radius, width - radius);
    const double cy = std::clamp(y, radius, height - radius);
    if (std::hypot(x - cx, y - cy) <= radius) return shade;
    return std::nullopt;
  };
}

// A check box: a two-point frame, filled with a white tick when checked.
Shader Box(double size, Shade frame, bool checked) {
  const Shader tick = Stroke({{5.5, 11.5}, {9.5, 15.5}, {17.5, 7.5}}, 2.5, Rgb(255, 255, 255));
  return [=](double x, double y) -> std::optional<Shade> {
    if (x < 2 || y < 2 || x > size - 2 || y > size - 2) return frame;
    if (!checked) return std::nullopt;
    if (auto mark = tick(x, y)) return mark;
    return frame;
  };
}

// The icons' placeholder: a bar down the left edge and a dot at the top right, so that a
// mirrored icon shows in its pixels.
std::optional<Shade> IconShape(double x, double y) {
  const Shade ink = Rgb(0, 0, 0);
  if (x >= 3 && x < 8 && y >= 3 && y < 21) return ink;
  if (std::hypot(x - 17, y - 7) <= 3.5) return ink;
  return std::nullopt;
}

constexpr const char* kIconNames[] = {
    "zov_ic_add",          "zov_ic_arrow_back",   "zov_ic_arrow_forward", "zov_ic_volume_down",
    "zov_ic_volume_mute",  "zov_ic_volume_off",   "zov_ic_volume_up",     "zov_ic_cancel",
    "zov_ic_check",        "zov_ic_chevron_left", "zov_ic_chevron_right", "zov_ic_clear",
    "zov_ic_close",        "zov_ic_create",       "zov_ic_delete",        "zov_ic_email",
    "zov_ic_help",         "zov_ic_info",         "zov_ic_keyboard",      "zov_ic_menu",
    "zov_ic_more_vert",    "zov_ic_person",       "zov_ic_refresh",       "zov_ic_reply",
    "zov_ic_reply_all",    "zov_ic_search",       "zov_ic_settings",      "zov_ic_star",
    "zov_ic_textsms",
};

// The check box's sprite sheets: kCheckFrames frames of 24 x 24 points stacked top to bottom,
// black shapes that the check box tints. The showing sheet fills the box from its middle
// outwards and cuts the tick out in its last frame; the hiding sheet is the same backwards.
constexpr int kCheckSide = 24;
constexpr int kCheckFrames = 10;

std::optional<Shade> CheckFrame(int frame, double x, double y) {
  const Shade ink = Rgb(0, 0, 0);
  // The box: a two-point frame 3 points in from the frame's edges.
  const double lo = 3, hi = kCheckSide - 3;
  if (x < lo || y < lo || x > hi || y > hi) return std::nullopt;
  if (x < lo + 2 || y < lo + 2 || x > hi - 2 || y > hi - 2) return ink;
  const double half = (hi - lo - 4) / 2 * frame / (kCheckFrames - 1);
  const double middle = kCheckSide / 2.0;
  if (std::abs(x - middle) > half || std::abs(y - middle) > half) return std::nullopt;
  if (frame == kCheckFrames - 1 &&
      Stroke({{7.5, 12.5}, {10.5, 15.5}, {16.5, 9.5}}, 2.5, ink)(x, y)) {
    return std::nullopt;
  }
  return ink;
}

Shader CheckSheet(bool showing) {
  return [showing](double x, double y) -> std::optional<Shade> {
    const int index = std::clamp(static_cast<int>(y / kCheckSide), 0, kCheckFrames - 1);
    const int frame = showing ? index : kCheckFrames - 1 - index;
    return CheckFrame(frame, x, y - index * kCheckSide);
  };
}

struct KitImage {
  const char* bundle;
  const char* name;
  int width, height;
  Shader shade;
};

}  // namespace

bool WriteKitImages(const std::string& folder) {
  const char* core = "OrvaneKitCore.bundle";
  const KitImage images[] = {
      {core, "checkbox", 22, 22, Box(22, kGrey, false)},
      {core, "checkbox_checked", 22, 22, Box(22, kBlue, true)},
      {core, "cell_background_selected_dark", 3, 3, Solid(Rgb(34, 34, 34))},
      {core, "cell_divider", 1, 1, Solid(kDivider)},
      {core, "cell_disclosure_accessory", 8, 13, Stroke({{1, 1}, {6.5, 6.5}, {1, 12}}, 2, kGrey)},
      {core, "checkmark", 16, 12, Stroke({{1, 6.5}, {5.5, 11}, {15, 1.5}}, 2, kBlue)},
      // Fading towards both ends from the middle point.
      {core, "vertical_divider", 1, 9,
       [](double, double y) -> std::optional<Shade> {
         Shade shade = kDivider;
         shade.a = 1 - std::abs(y - 4.5) * 60 / 255;
         return shade;
       }},
      {core, "button_blue", 9, 11, Rounded(9, 11, 3.5, kBlue)},
      {core, "button_blue_highlighted", 9, 11, Rounded(9, 11, 3.5, Rgb(51, 103, 214))},
      {core, "button_red", 9, 11, Rounded(9, 11, 3.5, kRed)},
      {core, "button_red_highlighted", 9, 11, Rounded(9, 11, 3.5, Rgb(197, 57, 41))},
      {core, "button_light", 9, 11, Rounded(9, 11, 3.5, Rgb(250, 250, 250))},
      {core, "button_light_highlighted", 9, 11, Rounded(9, 11, 3.5, kDivider)},
      {core, "button_dark", 9, 11, Rounded(9, 11, 3.5, Rgb(66, 66, 66))},
      {core, "button_dark_highlighted", 9, 11, Rounded(9, 11, 3.5, Rgb(33, 33, 33))},
      // A warning triangle standing on the bottom edge.
      {"OrvaneKitContentViews.bundle", "ic_report_problem_red", 24, 24,
       [](double x, double y) -> std::optional<Shade> {
         if (y >= 3 && std::abs(x - 12) <= (y - 3) / 2 + 0.5) return kRed;
         return std::nullopt;
       }},
  };
  std::vector<KitImage> all(std::begin(images), std::end(images));
  // Looked up by name alone, so they sit in the folder that holds the kit bundles.
  all.push_back({"", "zov_sprite_check__show", kCheckSide, kCheckSide * kCheckFrames,
                 CheckSheet(true)});
  all.push_back({"", "zov_sprite_check__hide", kCheckSide, kCheckSide * kCheckFrames,
                 CheckSheet(false)});
  for (const char* name : kIconNames) all.push_back({core, name, 24, 24, IconShape});
  for (const KitImage& image : all) {
    const std::string bundle = *image.bundle ? folder + "/" + image.bundle : folder;
    std::error_code error;
    std::filesystem::create_directories(bundle, error);
    if (error) return false;
    if (!WritePNG(bundle + "/" + image.name + ".png",
                  Render(image.width, image.height, 1, image.shade))) {
      return false;
    }
  }
  return true;
}

bool WriteCellControlImages(const std::string& folder) {
  const Shade white = Rgb(255, 255, 255);
  // Three bars across the middle: the handle a row is dragged by.
  const Shader handle = [](double x, double y) -> std::optional<Shade> {
    if (x < 4 || x >= 20) return std::nullopt;
    for (double bar : {7.0, 11.0, 15.0}) {
      if (y >= bar && y < bar + 2) return kGrey;
    }
    return std::nullopt;
  };
  // A ring: the mark of a row that can be selected.
  const Shader ring = [](double x, double y) -> std::optional<Shade> {
    const double distance = std::hypot(x - 12, y - 12);
    if (distance <= 10 && distance >= 8) return kGrey;
    return std::nullopt;
  };
  // A filled disc with a white tick: the mark of a selected row.
  const Shader tick = Stroke({{7, 12.5}, {10.5, 16}, {17, 8.5}}, 2.5, white);
  const Shader disc = [tick](double x, double y) -> std::optional<Shade> {
    if (std::hypot(x - 12, y - 12) > 10) return std::nullopt;
    if (auto mark = tick(x, y)) return mark;
    return kBlue;
  };
  const std::pair<const char*, Shader> images[] = {
      {"vnt_cell_reorder", handle},
      {"vnt_cell_unselected", ring},
      {"vnt_cell_selected", disc},
  };
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  for (const auto& [name, shader] : images) {
    if (!WritePNG(folder + "/" + name + ".png", Render(24, 24, 1, shader))) return false;
  }
  return true;
}

}  // namespace bundle_images
