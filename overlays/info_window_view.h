#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/text/text_drawing.h"
#include "platform/text/text_layout.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

// The default info window: a speech-bubble frame of two resizable halves around a title and a
// snippet, or around an application's contents view. Its size follows what it shows; the
// contents sit 12 points from the left and 7 from the top. Made with View::make<KRVInfoWindowView>.
// Main thread only.
class KRVInfoWindowView : public platform::View {
 public:
  // The widest title or snippet, in points.
  static constexpr double kMaxTextWidth = 276;
  static constexpr int kMaxSnippetLines = 4;

  static std::shared_ptr<KRVInfoWindowView> create(const platform::Rect& frame = {});

  KRVInfoWindowView();

  // Shows the title on one line (cut at its tail) over at most four lines of snippet.
  void updateTitle(const std::optional<std::string>& title,
                   const std::optional<std::string>& snippet);
  // Shows the application's view inside the frame, keeping its size.
  void updateContentView(const std::shared_ptr<platform::View>& view);
  void resizeToFitContentSize(platform::Size size);

  // The size of the text set in the font within the constraint, unrounded; zero for no text.
  static platform::Size sizeForText(const std::optional<std::string>& text,
                                    const platform::TextFont& font, platform::Size constraint,
                                    platform::LineBreakMode mode, bool multiLine);

  const std::shared_ptr<platform::Label>& titleLabel() const { return title_; }
  const std::shared_ptr<platform::Label>& snippetLabel() const { return snippet_; }
  const std::shared_ptr<platform::View>& contentView() const { return content_; }
  const std::shared_ptr<platform::ImageView>& boxLeft() const { return boxLeft_; }
  const std::shared_ptr<platform::ImageView>& boxRight() const { return boxRight_; }

 private:
  void build();

  std::shared_ptr<platform::ImageView> boxLeft_;
  std::shared_ptr<platform::ImageView> boxRight_;
  std::shared_ptr<platform::Label> title_;
  std::shared_ptr<platform::Label> snippet_;
  std::shared_ptr<platform::View> content_;
};

// A width raised to the next multiple of 4 by the remainder of its integer part.
double KRVInfoWindowRoundUpToFour(double width);
// A height raised by one when its integer part is odd.
double KRVInfoWindowMakeEven(double height);
