#include "mapview/copyright_overlay.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/animation/transaction.h"
#include "platform/foundation/bundle_string_format.h"
#include "platform/foundation/date.h"
#include "platform/text/text_drawing.h"

namespace {

constexpr char kCopyrightFontName[] = "Tessly-Regular";
constexpr double kCopyrightFontSize = 9;
// The link's room on each side of its text.
constexpr double kLinkSideRoom = 6;

// A separator goes only before a later entry once text has gathered, so an empty list gives an
// empty string and an empty first entry adds no leading ", ".
std::string Joined(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) {
    if (!joined.empty()) joined += ", ";
    joined += text;
  }
  return joined;
}

// `tm_year` counts from 1900 in the local time zone; the zero-initialised `tm` gives 1900 if
// `localtime_r` fills nothing.
int32_t CurrentYear() {
  const std::time_t now = static_cast<std::time_t>(platform::Date::now().timeIntervalSince1970());
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// A null table gives an empty format, so the arguments have nowhere to go.
std::string Format(const KRVControlResources* resources, int32_t stringID,
                   const std::vector<std::string>& arguments) {
  // The table's text is the format; the provider names are only ever arguments.
  const std::string format = resources ? resources->stringForID(stringID) : std::string();
  return platform::FormatStringWithArguments(format, arguments);
}

}  // namespace

platform::Size SizeOfTextWithFont(const std::string& text, const platform::TextFont& font) {
  return platform::TextDrawing::measure(text, font);
}

std::shared_ptr<KRVCopyrightOverlay> KRVCopyrightOverlay::create(
    const platform::Rect& frame, int64_t alignment,
    std::shared_ptr<const KRVControlResources> resources) {
  // `commonInit` calls `shared_from_this`, so it can only run once `make` has put the view under a
  // shared pointer, not inside the constructor.
  auto overlay = platform::View::make<KRVCopyrightOverlay>(frame);
  overlay->commonInit(alignment, std::move(resources));
  return overlay;
}

void KRVCopyrightOverlay::commonInit(int64_t alignment,
                                     std::shared_ptr<const KRVControlResources> resources) {
  resources_ = std::move(resources);
  // Only the value 2 selects right alignment; every other value, including unknown ones, falls
  // back to the left padding.
  const bool right = alignment == kKRVCopyrightOverlayAlignmentRight;
  padding_ = right ? &kAlignmentRightPadding : &kAlignmentLeftPadding;
  const platform::TextFont font =
      KRVControlFont(resources_.get(), kCopyrightFontName, kCopyrightFontSize);
  const uint32_t flexibleLeftAndTop =
      platform::kViewAutoresizingFlexibleLeftMargin | platform::kViewAutoresizingFlexibleTopMargin;

  label_ = platform::Label::create();
  label_->setBackgroundColor(std::nullopt);
  label_->setTextAlignment(right ? platform::TextAlignment::kRight
                                 : platform::TextAlignment::kLeft);
  // Left alignment clips a text too long for its room, and right alignment truncates its tail.
  label_->setLineBreakMode(padding_->lineBreakMode);
  label_->setFont(font);
  label_->setIsAccessibilityElement(false);
  label_->setAutoresizingMask(flexibleLeftAndTop);

  gradient_ = platform::View::make<KRVGradientView>({});
  gradient_->gradientLayer().setColors(gradientFromValue(1.0, label_->textAlignment()));
  gradient_->gradientLayer().setLocations({0.1, 0.3, 0.8, 1.0});
  gradient_->gradientLayer().setStartPoint({0, 0});
  gradient_->gradientLayer().setEndPoint({1, 0});
  gradient_->setAutoresizingMask(flexibleLeftAndTop);

  reportAProblem_ = platform::Label::create();
  reportAProblem_->setText(resources_ ? resources_->stringForID(kKRVStringReportAProblem) : "");
  reportAProblem_->setBackgroundColor(platform::Color::white(1, 0.75));
  reportAProblem_->setTextColor(platform::Color::white(0.27, 1));
  reportAProblem_->setFont(font);
  reportAProblem_->setTextAlignment(platform::TextAlignment::kCenter);
  reportAProblem_->setHidden(true);
  reportAProblem_->setUserInteractionEnabled(true);
  auto tap = std::make_shared<platform::TapGestureRecognizer>();
  // The closure holds a weak pointer, so the recognizer owned by the link label does not keep the
  // overlay alive; a tap acts only once the gesture reaches `kEnded`.
  std::weak_ptr<KRVCopyrightOverlay> weak =
      std::static_pointer_cast<KRVCopyrightOverlay>(shared_from_this());
  tap->addAction([weak](platform::GestureRecognizer& recognizer) {
    if (recognizer.state() != platform::GestureRecognizerState::kEnded) return;
    if (auto overlay = weak.lock()) overlay->didTapReportAProblem();
  });
  platform::AddGestureRecognizer(reportAProblem_, tap);

  addSubview(gradient_);
  addSubview(label_);
  addSubview(reportAProblem_);
  setLightTextOnDarkBackground(false);
  updateVisibleCopyrights({}, {}, kKRVCopyrightNoYear);
}

std::vector<platform::Color> KRVCopyrightOverlay::gradientFromValue(
    double white, platform::TextAlignment alignment) {
  // The alphas fall 0.3, 0.2, 0.1, 0 from left to right; reversing them for right alignment puts
  // the densest end under right-aligned text.
  std::vector<platform::Color> colors = {
      platform::Color::white(white, 0.3), platform::Color::white(white, 0.2),
      platform::Color::white(white, 0.1), platform::Color::white(white, 0.0)};
  if (alignment == platform::TextAlignment::kRight) std::reverse(colors.begin(), colors.end());
  return colors;
}

void KRVCopyrightOverlay::setLightTextOnDarkBackground(bool light) {
  lightTextOnDarkBackground_ = light;
  // Light text picks white level 0, giving a black gradient under text of white level 1 at alpha
  // 0.73; dark text is the inverse.
  const double value = light ? 0 : 1;
  gradient_->gradientLayer().setColors(gradientFromValue(value, label_->textAlignment()));
  label_->setTextColor(platform::Color::white(1 - value, 0.73));
}

std::string KRVCopyrightOverlay::copyrightString(const KRVControlResources* resources,
                                                 const std::vector<std::string>& mapCopyrights,
                                                 const std::vector<std::string>& imageryCopyrights,
                                                 int32_t copyrightYear) {
  // `%4d` pads but never cuts, so 987 prints as " 987" and 12345 keeps all five digits.
  if (copyrightYear <= 0) copyrightYear = CurrentYear();
  char year[16];
  std::snprintf(year, sizeof year, "%4d", copyrightYear);
  const std::string y = year;
  const std::string m = Joined(mapCopyrights);
  const std::string i = Joined(imageryCopyrights);
  if (!mapCopyrights.empty() && !imageryCopyrights.empty()) {
    // The argument lists follow each format's placeholders: the full format takes the year twice,
    // the imagery names, the year again, then the map names.
    return Format(resources, kKRVStringCopyrightsFull, {y, y, i, y, m});
  }
  if (!mapCopyrights.empty()) return Format(resources, kKRVStringCopyrightsMapDataOnly, {y, y, m});
  if (!imageryCopyrights.empty()) {
    return Format(resources, kKRVStringCopyrightsImageryOnly, {y, y, i});
  }
  return Format(resources, kKRVStringCopyrightsOrvaneOnly, {y});
}

void KRVCopyrightOverlay::updateVisibleCopyrights(const std::vector<std::string>& mapCopyrights,
                                                  const std::vector<std::string>& imageryCopyrights,
                                                  int32_t copyrightYear) {
  updateVisibleCopyrightWithString(
      copyrightString(resources_.get(), mapCopyrights, imageryCopyrights, copyrightYear));
}

void KRVCopyrightOverlay::updateVisibleCopyrightWithString(const std::optional<std::string>& text) {
  label_->setText(text.value_or(std::string()));
  setNeedsLayout();
}

void KRVCopyrightOverlay::setReportAProblemHandler(std::weak_ptr<void> target,
                                                   std::function<void()> action) {
  reportAProblemTarget_ = std::move(target);
  reportAProblemAction_ = std::move(action);
  updateReportAProblemVisibility();
}

void KRVCopyrightOverlay::updateReportAProblemVisibility() {
  // Visibility is computed only when the handler is set, so a target that dies later leaves the
  // link visible; a tap then does nothing. The early return skips a relayout when nothing changed.
  const bool hidden = reportAProblemTarget_.expired() || !reportAProblemAction_;
  if (hidden == reportAProblem_->isHidden()) return;
  reportAProblem_->setHidden(hidden);
  setNeedsLayout();
}

void KRVCopyrightOverlay::didTapReportAProblem() {
  // Locking keeps the target alive for the whole run of the action.
  auto target = reportAProblemTarget_.lock();
  if (target && reportAProblemAction_) reportAProblemAction_();
}

platform::Size KRVCopyrightOverlay::sizeThatFits(const platform::Size&) const {
  // The height is one line of text; the width adds both paddings to the text's natural width.
  const platform::Size text = SizeOfTextWithFont(label_->text(), label_->font());
  return {text.width + padding_->left + padding_->right, text.height};
}

void KRVCopyrightOverlay::layoutSubviews() {
  const platform::Size size = bounds().size;
  const platform::Size link = SizeOfTextWithFont(reportAProblem_->text(), reportAProblem_->font());
  // The link is sized to its text plus 6 on each side and sits flush with the bottom-right corner.
  reportAProblem_->setFrame({size.width - (link.width + 2 * kLinkSideRoom),
                             size.height - link.height, link.width + 2 * kLinkSideRoom,
                             link.height});

  const platform::Size text = SizeOfTextWithFont(label_->text(), label_->font());
  // Text wider than the room is narrowed to fit. For example, with bounds 200 wide and right
  // padding 30 and 5, a 250-wide text gets width 165 and x = 200 - 165 - 5 = 30.
  const double width = std::min(text.width, size.width - (padding_->left + padding_->right));
  double x =
      padding_ == &kAlignmentRightPadding ? size.width - width - padding_->right : padding_->left;
  // Both alignments make room for a visible link to their right.
  if (!reportAProblem_->isHidden()) x -= reportAProblem_->frame().size.width;
  const double y = size.height - text.height;
  label_->setFrame({x, y, width, text.height});

  // The scope disables implicit animations only for the gradient's frame change and ends with the
  // method.
  platform::TransactionScope transaction;
  platform::Transaction::setDisableActions(true);
  gradient_->setFrame(
      {x - padding_->left, y, width + padding_->left + padding_->right, text.height});
}

std::shared_ptr<platform::View> KRVCopyrightOverlay::hitTest(const platform::Point& point) {
  // Answering null for everything but the link lets touches on the text and gradient reach the
  // views below.
  if (reportAProblem_->isHidden()) return nullptr;
  auto hit = platform::View::hitTest(point);
  return hit == reportAProblem_ ? hit : nullptr;
}
