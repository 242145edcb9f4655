/*
 * ImageView keeps a normal image, a highlighted image and a highlight flag. Each setter reruns
 * updateContents, which puts the displayed image into the layer. Sizing reads the same displayed
 * image, so the frame and the contents always follow one choice.
 */
#include "platform/ui/image_view.h"

namespace platform {

ImageView::ImageView() { setUserInteractionEnabled(false); }

std::shared_ptr<ImageView> ImageView::withImage(std::shared_ptr<const Image> image) {
  auto view = create();
  view->setImage(std::move(image));
  // sizeToFit goes through sizeThatFits, so the frame takes the image's size in points at the
  // origin.
  view->sizeToFit();
  return view;
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
  image_ = std::move(image);
  updateContents();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
  highlightedImage_ = std::move(image);
  updateContents();
}

void ImageView::setHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  updateContents();
}

std::shared_ptr<const Image> ImageView::displayedImage() const {
  return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

void ImageView::updateContents() {
  std::shared_ptr<const Image> shown = displayedImage();
  // The layer draws the image at the image's own scale.
  if (shown) layer()->setContentsScale(shown->scale());
  layer()->setContents(std::move(shown));
}

Size ImageView::sizeThatFits(const Size& /*size*/) const {
  std::shared_ptr<const Image> shown = displayedImage();
  // Size is in points: for example, 8 pixels at scale 2 gives 4 points.
  return shown ? shown->size() : Size{};
}

Size ImageView::intrinsicContentSize() const {
  // With no image the view reports View's default intrinsic size rather than zero.
  if (!displayedImage()) return View::intrinsicContentSize();
  return sizeThatFits({});
}

}  // namespace platform
