/*
 * Turns raw bytes into images and scales images while keeping their aspect ratio. Compact JPEG is
 * detected by its magic and expanded before the platform decoder runs. Other data goes to the
 * decoder as it is. The size-fitting function computes the target size for the scaling functions,
 * and they draw through KRVScaleImageExact, which reads the current device's screen scale on every
 * call.
 */
#include "base/image/image_util.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "base/image/compact_jpeg.h"
#include "base/internal_report.h"
#include "platform/foundation/device.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/graphics/image_codec.h"

namespace {

// Rejects NaN, both infinities, zero and negative sides, the cases where no ratio can be formed.
bool IsUsableSide(double value) { return std::isfinite(value) && value > 0; }

// Truncation toward zero that saturates instead of overflowing a 32-bit integer.
double TruncateToInt32(double value) {
  // Truncation comes first, then clamping: 333.9 becomes 333, and 3e10 becomes 2147483647.
  double truncated = std::trunc(value);
  return std::clamp(truncated, static_cast<double>(std::numeric_limits<int32_t>::min()),
                    static_cast<double>(std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::shared_ptr<platform::Image> KRVCreateCGImageWithData(const platform::Data& data,
                                                          std::optional<platform::Error>* error) {
  std::optional<platform::Error> providerError;
  std::optional<platform::Data> provider;
  // The magic test passes data shorter than the header, so the expansion is what reports such data
  // as invalid.
  if (krvcore::image::IsCompactJPEG(data.bytes(), data.size())) {
    provider = krvcore::image::CreateCompactJPEGDataProvider(data, &providerError);
  } else if (!data.empty()) {
    provider = data;
  }
  // Reached for failed expansion or empty data. Empty data has no provider error, so the report
  // shows "(null)".
  if (!provider) {
    KRV_REPORT_ERROR_INTERNAL("Failed to decode icon data, error: %s",
                              providerError ? providerError->description().c_str() : "(null)");
    // The caller's slot is written only when the expansion produced an error, so for empty data it
    // stays untouched.
    if (error && providerError) *error = providerError;
    return nullptr;
  }
  return platform::DecodeImage(*provider);
}

std::shared_ptr<platform::Image> KRVCreateUIImageWithData(const platform::Data& data,
                                                          double scale) {
  // No error slot is passed, so decode failures give null without telling the caller why.
  auto image = KRVCreateCGImageWithData(data);
  if (!image) return nullptr;
  return image->withScale(scale, platform::ImageOrientation::Up);
}

platform::Size KRVScaleSizeToFitBoundingSize(platform::Size size, platform::Size bounds,
                                             bool allowShrinking) {
  // NaN bounds are rejected here. Infinite bounds get through, and when both sides are infinite
  // the ratio is caught on the next check.
  if (!IsUsableSide(size.width) || !IsUsableSide(size.height) || std::isnan(bounds.width) ||
      std::isnan(bounds.height)) {
    return size;
  }
  // For 3 x 3 in 333.9 x 1000, r = min(111.3, 333.3) = 111.3, giving 333.9, which truncates to 333
  // on both sides.
  double r = std::min(bounds.width / size.width, bounds.height / size.height);
  if (!std::isfinite(r)) return size;
  // The test is strict, so a ratio of exactly 1 returns the size as it is.
  if (r > 1 || allowShrinking) {
    return {TruncateToInt32(size.width * r), TruncateToInt32(size.height * r)};
  }
  return size;
}

platform::Size KRVScaleUpRect(platform::Size size, platform::Size bounds) {
  return KRVScaleSizeToFitBoundingSize(size, bounds, false);
}

platform::Size KRVScaleRectToMaximalSize(platform::Size size, platform::Size bounds) {
  return KRVScaleSizeToFitBoundingSize(size, bounds, true);
}

std::shared_ptr<platform::Image> KRVScaleImageExact(const std::shared_ptr<platform::Image>& image,
                                                    platform::Size size) {
  if (!image) return nullptr;
  double scale = platform::Device::current()->screenScale();
  // The ceiling makes fractional pixel counts cover the whole target: 10.25 points at scale 2 give
  // 21 pixels.
  double pixelWidth = std::ceil(size.width * scale), pixelHeight = std::ceil(size.height * scale);
  // Written as a negation so that NaN sides also fail the test.
  if (!(pixelWidth >= 1 && pixelHeight >= 1 && pixelWidth <= INT32_MAX &&
        pixelHeight <= INT32_MAX)) {
    return nullptr;
  }
  auto context = platform::BitmapContext::createRGB(
      static_cast<int>(pixelWidth), static_cast<int>(pixelHeight), platform::BitmapAlpha::NoneSkip);
  if (!context) return nullptr;
  context->drawImage(*image, {0, 0, size.width * scale, size.height * scale});
  // Tagging the image with the scale keeps its point size at pixels divided by scale.
  return context->makeImage(scale);
}

std::shared_ptr<platform::Image> KRVScaleImage(const std::shared_ptr<platform::Image>& image,
                                               platform::Size size, bool allowShrinking) {
  if (!image) return nullptr;
  platform::Size target = KRVScaleSizeToFitBoundingSize(image->size(), size, allowShrinking);
  // Returns the same pointer when fitting changes nothing, so callers can compare identity.
  if (target == image->size()) return image;
  return KRVScaleImageExact(image, target);
}

std::shared_ptr<platform::Image> KRVScaleUpImage(const std::shared_ptr<platform::Image>& image,
                                                 platform::Size size) {
  return KRVScaleImage(image, size, false);
}

std::shared_ptr<platform::Image> KRVScaleImageToWidth(const std::shared_ptr<platform::Image>& image,
                                                      double width) {
  if (!image || image->size().width == width) return image;
  // DBL_MAX leaves the width as the only limit, and shrinking is allowed, so 20 x 10 at width 10
  // gives r = 0.5 and 10 x 5.
  return KRVScaleImage(image, {width, DBL_MAX}, true);
}

std::shared_ptr<platform::Image> KRVScaleImageToSize(const std::shared_ptr<platform::Image>& image,
                                                     platform::Size size) {
  // Stretches to the exact size without keeping the aspect ratio.
  if (!image || image->size() == size) return image;
  return KRVScaleImageExact(image, size);
}
