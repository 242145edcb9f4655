#pragma once

#include <memory>

#include "base/stackshot/tvcs_utils.h"
#include "platform/graphics/geometry.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"

// The compass's needle: an active image while selected, an inactive one otherwise.
class KRVCompassNeedle : public platform::ImageView {
 public:
  // The active image; shown while selected.
  void setImage(std::shared_ptr<const platform::Image> image);
  void setInactiveImage(std::shared_ptr<const platform::Image> image);
  const std::shared_ptr<const platform::Image>& activeImage() const { return activeImage_; }
  const std::shared_ptr<const platform::Image>& inactiveImage() const { return inactiveImage_; }
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);

 private:
  std::shared_ptr<const platform::Image> activeImage_;
  std::shared_ptr<const platform::Image> inactiveImage_;
  bool selected_ = true;
};

// The compass: a face with a needle that turns against the map's bearing, so it keeps
// pointing north. The needle darkens while a finger is on the button.
class KRVCompassButton : public platform::Button, public TVCSClientVisualElement {
 public:
  // The compass's visual-element type in usage logs.
  static constexpr int32_t kVisualElementType = 9768;

  static std::shared_ptr<KRVCompassButton> compassButtonWithCompassImage(
      std::shared_ptr<const platform::Image> compassImage,
      std::shared_ptr<const platform::Image> needleImage);
  // The image with the colour laid over it wherever it is drawn (source-atop), at scale 1.
  static std::shared_ptr<platform::Image> imageTintedUsingColor(const platform::Image& image,
                                                                const platform::Color& color);

  const std::shared_ptr<KRVCompassNeedle>& needle() const { return needle_; }
  double bearingInRadians() const { return bearingInRadians_; }
  // Turns the needle by the negative bearing, animated.
  void setBearingInRadians(double bearing);

  int32_t veType() const override { return kVisualElementType; }
  void setSelected(bool selected) override;
  bool beginTracking(const platform::Touch& touch) override;
  void endTracking(const platform::Touch* touch) override;
  void cancelTracking() override;
  void layoutSubviews() override;

  // Private to the factory: the needle joins once the view exists.
  void commonInit();

 private:
  std::shared_ptr<KRVCompassNeedle> needle_;
  double bearingInRadians_ = 0;
};
