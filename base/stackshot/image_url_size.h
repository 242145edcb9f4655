#pragma once

#include <cstdint>
#include <string>

#include "platform/graphics/geometry.h"

// Image URLs that ask the server for a size in pixels of the main screen.

// Replaces "$w" and "$h" when the URL has either; otherwise appends the width as a size query.
std::string KRVx_TVCSStringBySettingSizeInImageURLString(const std::string& url,
                                                         platform::Size size);
// Every "$w" becomes width x scale and every "$h" height x scale, the scale truncated to an
// integer first and the products truncated.
std::string KRVx_TVCSStringByReplacingWidthAndHeightInImageURLString(const std::string& url,
                                                                     double width, double height);
// Appends "?size=N" (or "&size=N" when the URL has a query), N = scale x size truncated.
std::string KRVx_TVCSStringByAppendingSizeToImageURLString(int32_t size, const std::string& url);
