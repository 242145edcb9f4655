/*
 * Builds and sizes the default info window. create runs build, which makes the two frame halves
 * and the two labels that both update methods rely on. updateTitle and updateContentView switch
 * between showing the labels and showing an application's view. Each measures what it shows,
 * rounds the width up to a multiple of four and the height up to even, and adds the frame margins.
 * Each then hands the size to resizeToFitContentSize, which sets the bounds and splits them
 * between the halves.
 */
#include "overlays/info_window_view.h"

#include <algorithm>
#include <cmath>

#include "platform/text/font_face.h"
#include "platform/text/font_registry.h"
#include "platform/text/text_block.h"
#include "services/services.h"

namespace {

// If no font of this name is registered, the system font at the same size is used.
constexpr const char kInfoWindowFontName[] = "Tessly-Regular";
// The platform's label and small text sizes.
constexpr double kTitleFontSize = 17;
constexpr double kSnippetFontSize = 12;
// The smallest contents, and the frame's margins around them.
constexpr double kMinContentWidth = 18;
constexpr double kMinContentHeight = 22;
constexpr double kContentLeft = 12;
constexpr double kContentTop = 7;
// The frame's total horizontal and vertical margins around the contents.
constexpr double kFrameWidth = 12 + 12;
constexpr double kFrameHeight = 7 + 15;

platform::TextFont InfoWindowFont(double size) {
  if (auto font = platform::FontRegistry::fontWithName(kInfoWindowFontName, size)) return *font;
  return platform::FontRegistry::systemFont(size);
}

// If the image is missing, an empty image view is still returned, so layout can set its frame.
std::shared_ptr<platform::ImageView> FrameHalf(const char* name, platform::EdgeInsets caps) {
  auto view = platform::ImageView::create();
  if (auto image = KRVServices::imageNamed(name)) view->setImage(image->resizableWithCapInsets(caps));
  return view;
}

}  // namespace

double KRVInfoWindowRoundUpToFour(double width) {
  // Only the integer part's remainder counts, so a fraction is kept: 30.5 has remainder 2 and
  // becomes 32.5.
  const int64_t remainder = static_cast<int64_t>(width) % 4;
  return remainder == 0 ? width : width + static_cast<double>(4 - remainder);
}

double KRVInfoWindowMakeEven(double height) {
  // 31 becomes 32; 30.5 has an even integer part and stays 30.5.
  return static_cast<int64_t>(height) % 2 != 0 ? height + 1 : height;
}

std::shared_ptr<KRVInfoWindowView> KRVInfoWindowView::create(const platform::Rect& frame) {
  auto view = platform::View::make<KRVInfoWindowView>(frame);
  view->build();
  return view;
}

KRVInfoWindowView::KRVInfoWindowView() = default;

void KRVInfoWindowView::build() {
  setOpaque(false);
  boxLeft_ = FrameHalf("bubble_left", {20, 13, 28, 9});
  boxRight_ = FrameHalf("bubble_right", {20, 9, 28, 13});
  addSubview(boxLeft_);
  addSubview(boxRight_);
  title_ = platform::Label::create();
  title_->setBackgroundColor(platform::Color{0, 0, 0, 0});
  title_->setFont(InfoWindowFont(kTitleFontSize));
  snippet_ = platform::Label::create();
  snippet_->setBackgroundColor(platform::Color{0, 0, 0, 0});
  snippet_->setFont(InfoWindowFont(kSnippetFontSize));
  snippet_->setTextColor(platform::Color{1.0 / 3, 1.0 / 3, 1.0 / 3, 1});
  // The snippet wraps by word over at most kMaxSnippetLines lines.
  snippet_->setNumberOfLines(kMaxSnippetLines);
  snippet_->setLineBreakMode(platform::LineBreakMode::kWordWrapping);
}

platform::Size KRVInfoWindowView::sizeForText(const std::optional<std::string>& text,
                                              const platform::TextFont& font,
                                              platform::Size constraint,
                                              platform::LineBreakMode mode, bool multiLine) {
  // Missing or empty text measures as zero, so an absent snippet adds no height.
  if (!text || text->empty()) return {};
  platform::TextStyle style;
  style.font = font;
  style.lineBreakMode = mode;
  // Multi-line text is bounded by the constraint's height rather than a line count.
  style.numberOfLines = multiLine ? 0 : 1;
  return platform::TextBlock::measure(*text, style, constraint);
}

void KRVInfoWindowView::updateTitle(const std::optional<std::string>& title,
                                    const std::optional<std::string>& snippet) {
  // A contents view set earlier goes, and the labels return if updateContentView removed them.
  if (content_) {
    content_->removeFromSuperview();
    content_ = nullptr;
  }
  if (!title_->superview()) addSubview(title_);
  if (!snippet_->superview()) addSubview(snippet_);
  title_->setText(title.value_or(""));
  snippet_->setText(snippet.value_or(""));

  const platform::Size t =
      sizeForText(title, title_->font(), {kMaxTextWidth, std::numeric_limits<double>::max()},
                  platform::LineBreakMode::kTruncatingTail, false);
  const auto face = platform::FontFace::forFont(snippet_->font());
  // Without a font face, the point size stands in for the line height.
  const double lineHeight = face ? face->lineHeight() : snippet_->font().pointSize;
  const platform::Size s =
      sizeForText(snippet, snippet_->font(), {kMaxTextWidth, kMaxSnippetLines * lineHeight},
                  platform::LineBreakMode::kWordWrapping, true);
  // A one-letter title measures below 18, so the width is 18, rounded to 20, plus 24 gives 44.
  const double w = std::ceil(std::max({s.width, t.width, kMinContentWidth}));
  const double h = std::ceil(s.height + t.height);

  title_->setFrame({kContentLeft, kContentTop, t.width, t.height});
  // The snippet starts right under the title.
  snippet_->setFrame({kContentLeft, t.height + kContentTop, s.width, s.height});
  resizeToFitContentSize(
      {KRVInfoWindowRoundUpToFour(w) + kFrameWidth, KRVInfoWindowMakeEven(h) + kFrameHeight});
  const platform::Size size = bounds().size;
  setCenter({size.width / 2, size.height / 2});
}

void KRVInfoWindowView::updateContentView(const std::shared_ptr<platform::View>& view) {
  // Both labels leave the window. A null view leaves it empty, with its size unchanged.
  if (content_) content_->removeFromSuperview();
  title_->removeFromSuperview();
  snippet_->removeFromSuperview();
  content_ = view;
  if (!view) return;
  addSubview(view);
  const platform::Size size = view->bounds().size;
  // A 10 × 10 view gives max(10, 18) = 18, which rounds to 20, and max(10, 22) = 22, which is
  // even. Adding the margins gives a 44 × 44 window; the view keeps its own size at (12, 7).
  const double cw = KRVInfoWindowRoundUpToFour(std::ceil(std::max(size.width, kMinContentWidth)));
  const double ch = KRVInfoWindowMakeEven(std::ceil(std::max(size.height, kMinContentHeight)));
  view->setFrame({kContentLeft, kContentTop, size.width, size.height});
  resizeToFitContentSize({cw + kFrameWidth, ch + kFrameHeight});
}

void KRVInfoWindowView::resizeToFitContentSize(platform::Size size) {
  setBounds({0, 0, size.width, size.height});
  // Each half covers half the width and the full height.
  boxLeft_->setFrame({0, 0, size.width / 2, size.height});
  boxRight_->setFrame({size.width / 2, 0, size.width / 2, size.height});
}
