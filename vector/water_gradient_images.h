#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/point_2d.h"
#include "model/triangle_list_2d.h"
#include "platform/graphics/image.h"

namespace krvcore::vector {

// The grey images from which water draws its shore gradient: a coverage mask rasterised from
// the water polygons, its wide and narrow blurs, and centre crops to the tile. Images are
// 8-bit luminance with the top row at the tile's north edge.

// Tiles bring the blur radius and the coverage images; beyond these the tile is refused rather
// than allowed to ask for huge bitmaps.
inline constexpr int32_t kMaxWaterBlurRadius = 256;
inline constexpr int kMaxWaterImageSide = 4096;

// The side of the box filter that approximates a Gaussian blur of the radius: the truncation
// of radius * 3 * sqrt(2 pi) / 4 + 0.5, made odd. 32 gives 61, 4 gives 9, 0 gives 1.
int BoxBlurKernelSize(double radius);

// One pass of a k x k box filter (k odd) over 8-bit pixels, pixels beyond the border repeating
// the border; each result is the rounded mean. source and destination hold width * height.
void BoxFilterPlanar8(const uint8_t* source, int width, int height, int k, uint8_t* destination);

// A size x size grey image of the middle of the image (equal margins lost on every side; a
// smaller image is centred on black).
std::shared_ptr<platform::Image> CreateCenterCroppedImage(const platform::Image& image,
                                                          double size);

// The image as grey, box-filtered for the radius, cropped to its centre cropSize square.
std::shared_ptr<platform::Image> CreateBlurredImage(const platform::Image& image, double cropSize,
                                                    double radius);

// The water coverage of a tile: (256 + 2 margin) pixels square, white where the triangles lie,
// black elsewhere, the tile in the centre 256 x 256 with north up. southwest and tileWidth are
// the tile's corner and width in world units.
std::shared_ptr<platform::Image> RasterizeWaterMask(
    const std::vector<model::TriangleList2D>& triangleLists, const model::Point2D& southwest,
    float tileWidth, int margin);

// The image drawn into a grey bitmap of the given size, filling it.
std::shared_ptr<platform::Image> CreateScaledGrayImage(const platform::Image& image, int width,
                                                       int height);

}  // namespace krvcore::vector
