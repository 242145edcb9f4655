#pragma once

#include <memory>

#include "platform/graphics/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view.h"

// One row of the floor picker: the level's short name centred on one line (shrunk down to 0.8
// of its size when it is too wide), the selection colour behind it while selected, and
// optionally an icon centred under the name.
class KRVFloorPickerCell : public platform::TableViewCell {
 public:
  static constexpr double kMinimumScaleFactor = 0.8;

  static std::shared_ptr<KRVFloorPickerCell> create();

  const std::shared_ptr<platform::Label>& floorLabel() const { return floorLabel_; }
  // Null while no icon is shown.
  const std::shared_ptr<platform::ImageView>& placemarkIconView() const {
    return placemarkIconView_;
  }
  const std::shared_ptr<platform::View>& selectedBackgroundView() const {
    return selectedBackgroundView_;
  }
  std::shared_ptr<const platform::Image> placemarkImage() const;
  // An image makes the icon view on first use; null removes it.
  void setPlacemarkImage(std::shared_ptr<const platform::Image> image);

  // The colours of the name, unselected and selected, and the selection's background.
  void setColors(const platform::Color& text, const platform::Color& selectedText,
                 const platform::Color& selection);
  void setSelected(bool selected) override;
  // The name and its font (the size it shrinks from).
  void setText(const std::string& text, const platform::TextFont& font);

  void layoutSubviews() override;

 private:
  void applyColors();

  std::shared_ptr<platform::Label> floorLabel_;
  std::shared_ptr<platform::ImageView> placemarkIconView_;
  std::shared_ptr<platform::View> selectedBackgroundView_;
  platform::TextFont font_;
  platform::Color textColor_ = platform::Color::white(0.13);
  platform::Color selectedTextColor_ = platform::Color::white(0.13);
};
