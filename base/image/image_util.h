#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/data.h"
#include "platform/foundation/error.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"

// Image decoding (compact JPEG or any format the platform decodes) and aspect-preserving
// scaling, shared by the engine and the interface layer.

// Decodes the data at scale 1; compact JPEG is expanded first. On failure reports "Failed to
// decode icon data, error: ..." once, stores the error (when one exists and a slot is given)
// and returns null.
std::shared_ptr<platform::Image> KRVCreateCGImageWithData(
    const platform::Data& data, std::optional<platform::Error>* error = nullptr);
// The same image with the given scale and the upright orientation.
std::shared_ptr<platform::Image> KRVCreateUIImageWithData(const platform::Data& data, double scale);

// size scaled by r = min(W / w, H / h) when r > 1 or shrinking is allowed, each side truncated
// to a 32-bit integer; otherwise size unchanged. A size whose sides are not positive and finite
// (or bounds that are not finite) come back unchanged, as no ratio exists.
platform::Size KRVScaleSizeToFitBoundingSize(platform::Size size, platform::Size bounds,
                                             bool allowShrinking);
platform::Size KRVScaleUpRect(platform::Size size, platform::Size bounds);
platform::Size KRVScaleRectToMaximalSize(platform::Size size, platform::Size bounds);

// Draws the image stretched into an opaque context of exactly size points at the main screen's
// scale. Null for an empty target size.
std::shared_ptr<platform::Image> KRVScaleImageExact(const std::shared_ptr<platform::Image>& image,
                                                    platform::Size size);
std::shared_ptr<platform::Image> KRVScaleImage(const std::shared_ptr<platform::Image>& image,
                                               platform::Size size, bool allowShrinking);
std::shared_ptr<platform::Image> KRVScaleUpImage(const std::shared_ptr<platform::Image>& image,
                                                 platform::Size size);
std::shared_ptr<platform::Image> KRVScaleImageToWidth(const std::shared_ptr<platform::Image>& image,
                                                      double width);
std::shared_ptr<platform::Image> KRVScaleImageToSize(const std::shared_ptr<platform::Image>& image,
                                                     platform::Size size);
