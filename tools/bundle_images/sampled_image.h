#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bundle_images {

// A colour with straight alpha, each channel in 0..1.
struct Shade {
  double r = 0, g = 0, b = 0, a = 1;
};

// The shade of a point (in points, or pixels at scale 1), or nothing where the shape is not.
using Shader = std::function<std::optional<Shade>(double x, double y)>;

// Rows of straight 8-bit RGBA, four bytes a pixel.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::vector<uint8_t>> rows;
};

// Rounds to the nearest integer, halves to the even neighbour (as the images were always drawn).
int RoundEven(double value);

// The shape at a scale: each pixel sampled 4 x 4 times at sample centres, the colours averaged
// by coverage (so edges are smooth and colours stay straight).
Pixels Render(int widthPoints, int heightPoints, int scale, const Shader& shade);

// Writes 8-bit RGBA rows as a PNG file (filter 0, deflate level 9); false on failure.
bool WritePNG(const std::string& path, const Pixels& pixels);

}  // namespace bundle_images
