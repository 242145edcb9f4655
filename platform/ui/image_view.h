#pragma once

#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/view.h"

namespace platform {

// A view that shows an image through its layer's contents, placed by the content mode
// (stretched by default); a resizable image keeps its caps and stretches its middle. A
// highlighted image, when set, stands in while the view is highlighted. Image views take no
// touches by default. Main thread only.
class ImageView : public View {
 public:
  static std::shared_ptr<ImageView> create(const Rect& frame = {}) {
    return View::make<ImageView>(frame);
  }
  // Sized to the image, at the origin.
  static std::shared_ptr<ImageView> withImage(std::shared_ptr<const Image> image);

  ImageView();

  const std::shared_ptr<const Image>& image() const { return image_; }
  void setImage(std::shared_ptr<const Image> image);
  const std::shared_ptr<const Image>& highlightedImage() const { return highlightedImage_; }
  void setHighlightedImage(std::shared_ptr<const Image> image);
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool highlighted);
  // The image on show: the highlighted one while highlighted and set, else the image.
  std::shared_ptr<const Image> displayedImage() const;

  // The size of the image shown, in points; zero without one.
  Size sizeThatFits(const Size& size) const override;
  // The shown image's size; no intrinsic size without an image.
  Size intrinsicContentSize() const override;

 private:
  void updateContents();

  std::shared_ptr<const Image> image_;
  std::shared_ptr<const Image> highlightedImage_;
  bool highlighted_ = false;
};

}  // namespace platform
