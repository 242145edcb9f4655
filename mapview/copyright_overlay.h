#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mapview/control_resources.h"
#include "mapview/ui_settings_padding_view.h"
#include "platform/text/text_layout.h"
#include "platform/ui/label.h"
#include "platform/ui/tap_gesture_recognizer.h"

// Room beside the copyright text and how a text too long for it is cut, by alignment.
struct KRVCopyrightOverlayPadding {
  double left;
  double right;
  platform::LineBreakMode lineBreakMode;
};
inline constexpr KRVCopyrightOverlayPadding kAlignmentLeftPadding{
    25, 0, platform::LineBreakMode::kClipping};
inline constexpr KRVCopyrightOverlayPadding kAlignmentRightPadding{
    30, 5, platform::LineBreakMode::kTruncatingTail};

// The alignment value that selects the right alignment; any other is the left one.
inline constexpr int64_t kKRVCopyrightOverlayAlignmentRight = 2;
// The year value that stands for the current year.
inline constexpr int32_t kKRVCopyrightNoYear = -1;

// The strip that names the map data and imagery providers with the year over a soft gradient,
// optionally followed by a report-a-problem link. Only the link takes touches. Main thread only.
class KRVCopyrightOverlay : public platform::View {
 public:
  // resources: the string table and fonts (may be null: texts are then empty).
  static std::shared_ptr<KRVCopyrightOverlay> create(
      const platform::Rect& frame, int64_t alignment,
      std::shared_ptr<const KRVControlResources> resources);

  // The copyright text of the string table's formats: the providers of each set joined with
  // ", " in the given order, the year printed four characters wide (the current year for a
  // year of 0 or below).
  static std::string copyrightString(const KRVControlResources* resources,
                                     const std::vector<std::string>& mapCopyrights,
                                     const std::vector<std::string>& imageryCopyrights,
                                     int32_t copyrightYear);
  void updateVisibleCopyrights(const std::vector<std::string>& mapCopyrights,
                               const std::vector<std::string>& imageryCopyrights,
                               int32_t copyrightYear);
  // None clears the text.
  void updateVisibleCopyrightWithString(const std::optional<std::string>& text);

  // The link shows exactly while both the target lives and the action is set; a tap runs the
  // action while the target lives.
  void setReportAProblemHandler(std::weak_ptr<void> target, std::function<void()> action);
  void didTapReportAProblem();

  bool lightTextOnDarkBackground() const { return lightTextOnDarkBackground_; }
  void setLightTextOnDarkBackground(bool light);

  const std::shared_ptr<platform::Label>& label() const { return label_; }
  const std::shared_ptr<platform::Label>& reportAProblem() const { return reportAProblem_; }
  const std::shared_ptr<KRVGradientView>& gradient() const { return gradient_; }
  const KRVCopyrightOverlayPadding& padding() const { return *padding_; }

  platform::Size sizeThatFits(const platform::Size& size) const override;
  void layoutSubviews() override;
  std::shared_ptr<platform::View> hitTest(const platform::Point& point) override;

  // The gradient's four colours at a white level, densest at the side where the text sits.
  static std::vector<platform::Color> gradientFromValue(double white,
                                                        platform::TextAlignment alignment);

  // Private to create().
  void commonInit(int64_t alignment, std::shared_ptr<const KRVControlResources> resources);

 private:
  void updateReportAProblemVisibility();

  const KRVCopyrightOverlayPadding* padding_ = &kAlignmentLeftPadding;
  std::shared_ptr<const KRVControlResources> resources_;
  std::shared_ptr<KRVGradientView> gradient_;
  std::shared_ptr<platform::Label> label_;
  std::shared_ptr<platform::Label> reportAProblem_;
  std::weak_ptr<void> reportAProblemTarget_;
  std::function<void()> reportAProblemAction_;
  bool lightTextOnDarkBackground_ = false;
};

// The size of one line of text in the font.
platform::Size SizeOfTextWithFont(const std::string& text, const platform::TextFont& font);
