/*
 * Builds and lays out one row of the floor picker. create makes a selection background that stays
 * hidden until the row is selected, and a centred one-line label over it; setPlacemarkImage makes
 * or drops an icon view under the label. setColors and setSelected both end in applyColors, so the
 * background's visibility and the label's colour always follow isSelected(). setText stores the
 * full-size font that layoutSubviews uses for the label's height, for the shrink and for the
 * icon's position, so it should be called before the row is laid out.
 */
#include "indoor/floor_picker_cell.h"

#include <algorithm>
#include <cmath>

#include "platform/text/text_drawing.h"

namespace {

// The name sits this far below the row's top, inset by the card's 2.5 points and 2 more.
constexpr double kTextTop = 11.0;
// Each side loses 4.5 points, so a 52-point-wide row leaves a label 43 points wide.
constexpr double kTextSideInset = 2.5 + 2.0;
// Room between the name and the icon under it.
constexpr double kIconGap = 1.0;

}  // namespace

std::shared_ptr<KRVFloorPickerCell> KRVFloorPickerCell::create() {
  auto cell = platform::View::make<KRVFloorPickerCell>(platform::Rect{});
  cell->selectedBackgroundView_ = platform::View::create();
  cell->selectedBackgroundView_->setOpaque(false);
  cell->selectedBackgroundView_->setHidden(true);
  // Added first, so the label added after it draws on top of the selection colour.
  cell->addSubview(cell->selectedBackgroundView_);
  cell->floorLabel_ = platform::Label::create();
  cell->floorLabel_->setTextAlignment(platform::TextAlignment::kCenter);
  cell->floorLabel_->setNumberOfLines(1);
  // The label gets no background colour of its own, so the selection view behind it shows through.
  cell->floorLabel_->setBackgroundColor(std::nullopt);
  cell->addSubview(cell->floorLabel_);
  return cell;
}

std::shared_ptr<const platform::Image> KRVFloorPickerCell::placemarkImage() const {
  // Null whenever no icon view exists, even if an image was set before and then cleared.
  return placemarkIconView_ ? placemarkIconView_->image() : nullptr;
}

void KRVFloorPickerCell::setPlacemarkImage(std::shared_ptr<const platform::Image> image) {
  if (!image) {
    // A null image takes the view out of the hierarchy and drops it, so placemarkIconView() reads
    // null again.
    if (placemarkIconView_) placemarkIconView_->removeFromSuperview();
    placemarkIconView_ = nullptr;
    return;
  }
  // Only the first image makes a view; later images reuse it.
  if (!placemarkIconView_) {
    placemarkIconView_ = platform::ImageView::create();
    addSubview(placemarkIconView_);
  }
  placemarkIconView_->setImage(std::move(image));
  // The icon's frame comes from the image size, so a new image needs a new layout.
  setNeedsLayout();
}

void KRVFloorPickerCell::setColors(const platform::Color& text,
                                   const platform::Color& selectedText,
                                   const platform::Color& selection) {
  textColor_ = text;
  selectedTextColor_ = selectedText;
  // The selection colour is kept only on the background view, not in a field.
  selectedBackgroundView_->setBackgroundColor(selection);
  // Applied at once, so a row that is already selected repaints in the new colours.
  applyColors();
}

void KRVFloorPickerCell::setSelected(bool selected) {
  // The base class records the state first, so applyColors reads the new isSelected().
  platform::TableViewCell::setSelected(selected);
  applyColors();
}

void KRVFloorPickerCell::applyColors() {
  selectedBackgroundView_->setHidden(!isSelected());
  floorLabel_->setTextColor(isSelected() ? selectedTextColor_ : textColor_);
}

void KRVFloorPickerCell::setText(const std::string& text, const platform::TextFont& font) {
  font_ = font;
  floorLabel_->setText(text);
  floorLabel_->setFont(font);
  setNeedsLayout();
}

void KRVFloorPickerCell::layoutSubviews() {
  const platform::Size size = bounds().size;
  selectedBackgroundView_->setFrame({0, 0, size.width, size.height});
  // The unshrunk size sets the label's height and the icon's offset, so a shrunk name never moves
  // the icon.
  const double p = font_.pointSize;
  const double width = std::max(0.0, size.width - 2 * kTextSideInset);
  floorLabel_->setFrame({kTextSideInset, kTextTop, width, p});
  // Too wide a name shrinks, down to the minimum scale.
  platform::TextFont font = font_;
  // Measured with font_, never with the shrunk font, so repeated layouts don't shrink it again.
  // Example: width 43 and natural 50 give 22 × 0.86 = 18.92 points; natural 60 gives 0.717, held
  // at 0.8, so 17.6 points.
  const double natural = platform::TextDrawing::measure(floorLabel_->text(), font_).width;
  // Requiring natural > 0 keeps an empty name from dividing by zero.
  if (natural > width && natural > 0) {
    font.pointSize = font_.pointSize * std::max(kMinimumScaleFactor, width / natural);
  }
  // The font is set only when it changed, so an unchanged layout leaves the label alone.
  if (!(floorLabel_->font() == font)) floorLabel_->setFont(font);
  if (placemarkIconView_) {
    const platform::Size icon = placemarkIconView_->image() ? placemarkIconView_->image()->size()
                                                            : platform::Size{};
    // Centred and floored to a whole point. Example: a 6×4 icon in a 52-wide row with font 22 goes
    // to x = floor(46 / 2) = 23 and y = 22 + 11 + 1 = 34.
    placemarkIconView_->setFrame({std::floor((size.width - icon.width) * 0.5),
                                  p + kTextTop + kIconGap, icon.width, icon.height});
  }
}
