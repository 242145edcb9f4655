/*
 * Makes an image URL ask for a size in screen pixels, either by filling "$w" and "$h" placeholders
 * or, when neither is present, by appending a size query. Both paths multiply by the current
 * device's screen scale, which is read again on every call. Both convert the result through
 * TruncateToInt32, so fractions drop and oversized values clamp.
 */
#include "base/stackshot/image_url_size.h"

#include <cmath>
#include <limits>

#include "platform/foundation/device.h"

namespace {

// Truncates toward zero into a 32-bit integer. Sizes beyond the range (or not numbers) would be
// undefined to convert, so they saturate (NaN gives 0).
int32_t TruncateToInt32(double value) {
  // NaN compares false with both limits, so it needs its own case before them.
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(value);
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at)) {
    text->replace(at, from.size(), to);
    at += to.size();
  }
}

double ScreenScale() { return platform::Device::current()->screenScale(); }

}  // namespace

std::string KRVx_TVCSStringBySettingSizeInImageURLString(const std::string& url,
                                                         platform::Size size) {
  if (url.find("$w") == std::string::npos && url.find("$h") == std::string::npos) {
    // The width is truncated before scaling: width 100.9 at scale 2 gives 100 × 2 = 200, not 201.
    return KRVx_TVCSStringByAppendingSizeToImageURLString(TruncateToInt32(size.width), url);
  }
  return KRVx_TVCSStringByReplacingWidthAndHeightInImageURLString(url, size.width, size.height);
}

std::string KRVx_TVCSStringByReplacingWidthAndHeightInImageURLString(const std::string& url,
                                                                     double width, double height) {
  // Truncating first means a scale of 2.5 acts as 2: height 10 gives "20".
  const double scale = TruncateToInt32(ScreenScale());
  std::string result = url;
  ReplaceAll(&result, "$w", std::to_string(TruncateToInt32(width * scale)));
  ReplaceAll(&result, "$h", std::to_string(TruncateToInt32(height * scale)));
  return result;
}

std::string KRVx_TVCSStringByAppendingSizeToImageURLString(int32_t size, const std::string& url) {
  const char* separator = url.find('?') == std::string::npos ? "?" : "&";
  // Here the scale is not truncated: 2.5 × 3 = 7.5 becomes 7.
  return url + separator + "size=" + std::to_string(TruncateToInt32(ScreenScale() * size));
}
