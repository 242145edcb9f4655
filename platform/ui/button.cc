/*
 * Keeps per-state images, titles, attributed titles, title colours and background images in maps,
 * and resolves the current state's value by exact state, then selected, then normal. Every setter
 * stores or erases an entry and calls updateContent, which pushes the resolved values into the
 * layer, the lazily made image view and title label, then refreshes the highlight darkening and
 * glow and asks for layout when content sizes may have changed. State changes come in through
 * stateDidChange and run the same path. Layout goes through the virtual rectangle methods, which
 * centre image and title side by side inside the content insets.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/bitmap_context.h"

namespace platform {

namespace {

// The value for exactly the state, else for the selected state when the state is selected,
// else for the normal state.
template <typename T>
const T* ForState(const std::map<uint32_t, T>& values, uint32_t state) {
  if (auto it = values.find(state); it != values.end()) return &it->second;
  // The selected fallback applies only when the state carries the selected bit; e.g.
  // highlighted|selected with only selected and normal set yields the selected value.
  if ((state & kControlStateSelected) != 0) {
    if (auto it = values.find(kControlStateSelected); it != values.end()) return &it->second;
  }
  if (auto it = values.find(kControlStateNormal); it != values.end()) return &it->second;
  return nullptr;
}

template <typename T>
void Store(std::map<uint32_t, T>& values, uint32_t state, std::optional<T> value) {
  // An empty optional erases the state's entry, so the fallbacks take over again for that state.
  if (value) {
    values[state] = std::move(*value);
  } else {
    values.erase(state);
  }
}

}  // namespace

void Button::setImage(std::shared_ptr<const Image> image, uint32_t state) {
  // A null image removes the entry rather than storing null, so the state falls back to selected
  // or normal.
  Store(images_, state, image ? std::optional(std::move(image)) : std::nullopt);
  updateContent();
}

// Exact state only, with no fallbacks, unlike currentImage.
std::shared_ptr<const Image> Button::imageForState(uint32_t state) const {
  auto it = images_.find(state);
  return it == images_.end() ? nullptr : it->second;
}

std::shared_ptr<const Image> Button::currentImage() const {
  const auto* image = ForState(images_, state());
  return image ? *image : nullptr;
}

const std::shared_ptr<ImageView>& Button::imageView() {
  if (!imageView_) {
    // imageView_ is assigned before updateContent runs, so the nested updateContent finds it and
    // does not make another.
    imageView_ = ImageView::create();
    // Below the title, above nothing else of the button's own.
    insertSubview(imageView_, 0);
    updateContent();
  }
  return imageView_;
}

void Button::setTitle(const std::string& title, uint32_t state) {
  // An empty title erases the entry.
  Store(titles_, state, title.empty() ? std::nullopt : std::optional(title));
  updateContent();
}

std::optional<std::string> Button::titleForState(uint32_t state) const {
  auto it = titles_.find(state);
  return it == titles_.end() ? std::nullopt : std::optional(it->second);
}

std::string Button::currentTitle() const {
  // An attributed title wins over the plain one; its runs' texts are joined, e.g. "Sa" and "ve"
  // give "Save".
  if (const auto* runs = ForState(attributedTitles_, state())) {
    std::string text;
    for (const TextRun& run : *runs) text += run.text;
    return text;
  }
  const auto* title = ForState(titles_, state());
  return title ? *title : std::string();
}

void Button::setAttributedTitle(std::vector<TextRun> runs, uint32_t state) {
  // Also true for an empty vector, so zero runs clear the state too.
  const bool empty =
      std::all_of(runs.begin(), runs.end(), [](const TextRun& run) { return run.text.empty(); });
  Store(attributedTitles_, state, empty ? std::nullopt : std::optional(std::move(runs)));
  updateContent();
}

std::optional<std::vector<TextRun>> Button::attributedTitleForState(uint32_t state) const {
  auto it = attributedTitles_.find(state);
  return it == attributedTitles_.end() ? std::nullopt : std::optional(it->second);
}

std::vector<TextRun> Button::currentAttributedTitle() const {
  const auto* runs = ForState(attributedTitles_, state());
  return runs ? *runs : std::vector<TextRun>();
}

void Button::setTitleColor(std::optional<Color> color, uint32_t state) {
  Store(titleColors_, state, color);
  updateContent();
}

std::optional<Color> Button::titleColorForState(uint32_t state) const {
  auto it = titleColors_.find(state);
  return it == titleColors_.end() ? std::nullopt : std::optional(it->second);
}

Color Button::currentTitleColor() const {
  const auto* color = ForState(titleColors_, state());
  // Opaque white when neither the state, selected nor normal has a colour.
  return color ? *color : Color{1, 1, 1, 1};
}

const std::shared_ptr<Label>& Button::titleLabel() {
  if (!titleLabel_) {
    titleLabel_ = Label::create();
    addSubview(titleLabel_);
    updateContent();
  }
  return titleLabel_;
}

void Button::setBackgroundImage(std::shared_ptr<const Image> image, uint32_t state) {
  Store(backgroundImages_, state, image ? std::optional(std::move(image)) : std::nullopt);
  updateContent();
}

std::shared_ptr<const Image> Button::backgroundImageForState(uint32_t state) const {
  auto it = backgroundImages_.find(state);
  return it == backgroundImages_.end() ? nullptr : it->second;
}

std::shared_ptr<const Image> Button::currentBackgroundImage() const {
  const auto* image = ForState(backgroundImages_, state());
  return image ? *image : nullptr;
}

Button::Button() {
  setIsAccessibilityElement(true);
  setAccessibilityTraits(kAccessibilityTraitButton);
}

std::string Button::accessibilityLabel() const {
  // An empty label set on the view falls back to the current title, attributed or plain.
  std::string label = View::accessibilityLabel();
  return label.empty() ? currentTitle() : label;
}


void Button::setContentEdgeInsets(const EdgeInsets& insets) {
  contentEdgeInsets_ = insets;
  // Insets only move content, so a layout pass is enough and content is not refreshed.
  setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
  titleEdgeInsets_ = insets;
  setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts) {
  adjustsImageWhenHighlighted_ = adjusts;
  // The flag only affects the highlight, so only the highlight effects are redone.
  updateHighlightEffects();
}

void Button::setShowsTouchWhenHighlighted(bool shows) {
  showsTouchWhenHighlighted_ = shows;
  updateHighlightEffects();
}

void Button::addAction(Action action, uint32_t events) {
  // An empty function is dropped rather than registered.
  if (!action) return;
  // Wraps the action so it takes the Control the base class passes and hands it on as a Button.
  Control::addAction(
      [action = std::move(action)](Control& control) { action(static_cast<Button&>(control)); },
      events);
}

void Button::updateContent() {
  std::shared_ptr<const Image> background = currentBackgroundImage();
  // The layer's scale follows the background image so its points map to pixels; with no background
  // the scale stays as it was.
  if (background) layer()->setContentsScale(background->scale());
  layer()->setContents(std::move(background));

  bool resized = false;
  std::shared_ptr<const Image> image = currentImage();
  if (!imageView_ && image) imageView();  // made showing the current image
  if (imageView_ && imageView_->image() != image) {
    const auto& old = imageView_->image();
    // Layout is needed only when an image appears, disappears or changes size; a same-size swap
    // keeps the frames.
    resized = !image || !old || image->size() != old->size();
    imageView_->setImage(std::move(image));
  }

  const std::string title = currentTitle();
  if (!titleLabel_ && !title.empty()) titleLabel();  // made showing the current title
  if (titleLabel_) {
    std::vector<TextRun> runs = currentAttributedTitle();
    if (!runs.empty()) {
      // Comparing first avoids a needless relayout when the same runs are set again.
      if (titleLabel_->attributedText() != runs) {
        titleLabel_->setAttributedText(std::move(runs));
        resized = true;
      }
    } else if (titleLabel_->text() != title || !titleLabel_->attributedText().empty()) {
      titleLabel_->setText(title);
      resized = true;
    }
    titleLabel_->setTextColor(currentTitleColor());
  }
  updateHighlightEffects();
  if (resized) setNeedsLayout();
}

void Button::updateHighlightEffects() {
  const bool highlighted = isHighlighted();
  if (imageView_) {
    const std::shared_ptr<const Image>& image = imageView_->image();
    // Only an image set for exactly the current state counts as its own; a fallback image is still
    // darkened.
    const bool ownImage = imageForState(state()) != nullptr;
    const bool darken = highlighted && adjustsImageWhenHighlighted_ && image && !ownImage;
    // The darkened copy is cached per source image and rebuilt only when the shown image changes.
    if (darken && darkenedSource_ != image) {
      // The image with a third of black over its own pixels only.
      const Size size = image->size();
      const double scale = image->scale();
      // The bitmap is in pixels: e.g. a 20.5 x 10 point image at scale 2 gives 41 x 20 pixels.
      auto context = BitmapContext::createRGB(static_cast<int>(std::ceil(size.width * scale)),
                                              static_cast<int>(std::ceil(size.height * scale)));
      const Rect all(0, 0, context->width(), context->height());
      context->drawImage(*image, all);
      // SourceAtop paints the black only where the image already has pixels, keeping transparent
      // parts clear.
      context->setBlendMode(BlendMode::SourceAtop);
      context->setFillColor({0, 0, 0, 1.0 / 3});
      context->fillRect(all);
      darkened_ = context->makeImage(scale);
      darkenedSource_ = image;
    }
    // Outside the darkened case the highlighted image is cleared so the plain image shows.
    imageView_->setHighlightedImage(darken ? darkened_ : nullptr);
    imageView_->setHighlighted(darken);
  }
  const bool glow = highlighted && showsTouchWhenHighlighted_;
  // The glow is made on the first highlight with the flag on and is kept afterwards, only hidden.
  if (glow && !glowView_) {
    constexpr int kGlowSide = 40;
    auto context = BitmapContext::createRGB(kGlowSide, kGlowSide);
    context->setFillColor({1, 1, 1, 0.5});
    context->addEllipseInRect(Rect(0, 0, kGlowSide, kGlowSide));
    context->fillPath();
    glowView_ = ImageView::withImage(context->makeImage());
    // It takes no touches, so touches on the glow reach the button.
    glowView_->setUserInteractionEnabled(false);
    addSubview(glowView_);
  }
  if (glowView_) {
    const Rect b = bounds();
    // Recentred on every update, e.g. bounds (0, 0, 100, 44) give centre (50, 22).
    glowView_->setCenter(Point{b.minX() + b.size.width / 2, b.minY() + b.size.height / 2});
    glowView_->setHidden(!glow);
  }
}

Size Button::titleSize() const {
  // Zero when there is no label or its text is empty, so the title takes no space.
  if (!titleLabel_ || titleLabel_->text().empty()) return {};
  return titleLabel_->sizeThatFits({});
}

Size Button::sizeThatFits(const Size& /*size*/) const {
  const std::shared_ptr<const Image> image = currentImage();
  const Size imageSize = image ? image->size() : Size{};
  const Size title = titleSize();
  // The given size is ignored; e.g. a 20 x 20 image, a 60 x 18 title and insets of 5 all round
  // give 90 x 30.
  return {imageSize.width + title.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
          std::max(imageSize.height, title.height) + contentEdgeInsets_.top +
              contentEdgeInsets_.bottom};
}

void Button::placeContent(const Rect& content, Rect* imageRect, Rect* titleRect) const {
  // Uses the image the image view actually shows, not a fresh lookup of the current state.
  const std::shared_ptr<const Image> image = imageView_ ? imageView_->image() : nullptr;
  // Each keeps its size, shrinking only to stay inside the content rectangle; the title gives
  // way first.
  Size imageSize = image ? image->size() : Size{};
  imageSize.width = std::min(imageSize.width, content.size.width);
  imageSize.height = std::min(imageSize.height, content.size.height);
  Size title = titleSize();
  title.width = std::min(title.width, content.size.width - imageSize.width);
  title.height = std::min(title.height, content.size.height);
  // Example: content 100 x 40 at the origin, image 30 x 30, title 90 x 20; the title shrinks to
  // 70, x is 0, the image sits at y 5 and the title at x 30, y 10.
  const double x = content.minX() + (content.size.width - imageSize.width - title.width) / 2;
  auto centredY = [&](double height) {
    return content.minY() + (content.size.height - height) / 2;
  };
  if (imageRect)
    *imageRect = Rect(x, centredY(imageSize.height), imageSize.width, imageSize.height);
  if (titleRect) {
    *titleRect = Rect(x + imageSize.width, centredY(title.height), title.width, title.height);
  }
}

Rect Button::contentRectForBounds(const Rect& bounds) const {
  return InsetRect(bounds, contentEdgeInsets_);
}

Rect Button::imageRectForContentRect(const Rect& contentRect) const {
  Rect image;
  placeContent(contentRect, &image, nullptr);
  return image;
}

Rect Button::titleRectForContentRect(const Rect& contentRect) const {
  Rect title;
  placeContent(contentRect, nullptr, &title);
  // The title insets apply after centring, so they move only the title and not the image or the
  // size asked for.
  return InsetRect(title, titleEdgeInsets_);
}

void Button::layoutSubviews() {
  const Rect content = contentRectForBounds(bounds());
  // Goes through the virtual rectangle methods, so a subclass that overrides them moves the
  // subviews too.
  if (imageView_) imageView_->setFrame(imageRectForContentRect(content));
  if (titleLabel_) titleLabel_->setFrame(titleRectForContentRect(content));
}

}  // namespace platform
