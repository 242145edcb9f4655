// A kit list on screen end to end: a controller, its model of real content objects, the kit's
// layout, cells and style, drawn by the layer renderer, read back as pixels.
#include <doctest/doctest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/layer_renderer.h"
#include "platform/foundation/device.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/image.h"
#include "platform/ui/window.h"
#include "uikit/checkbox_content_view_object.h"
#include "uikit/elapse_test_support.h"
#include "uikit/error_content_view_object.h"
#include "uikit/loading_content_view.h"
#include "uikit/text_content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/vnt_collection_view_cell.h"
#include "uikit/vnt_collection_view_controller.h"
#include "uikit/vnt_collection_view_model.h"
#include "uikit/weighted_value_content_view.h"

namespace vnt_collection_view_end_to_end_test {

using platform::Color;
using platform::IndexPath;
using platform::Rect;

// One pixel's red, green and blue, each on a 0 to 255 scale; alpha is dropped.
struct Rgb {
  int r, g, b;
};

platform::Point Centre(const platform::Rect& rect) {
  return {rect.minX() + rect.size.width / 2, rect.minY() + rect.size.height / 2};
}

// Reads red from the top byte, then green and blue from the next two, ignoring the lowest byte.
// Coordinates are truncated toward zero, so 0.5 reads pixel 0.
Rgb Pixel(const platform::Image& image, double x, double y) {
  const uint32_t rgba = image.rgbaAt(static_cast<int>(x), static_cast<int>(y));
  return {static_cast<int>(rgba >> 24), static_cast<int>((rgba >> 16) & 0xFF),
          static_cast<int>((rgba >> 8) & 0xFF)};
}

// A pixel counts as white when every channel is above 245.
bool IsWhite(const Rgb& p) { return p.r > 245 && p.g > 245 && p.b > 245; }
bool IsColour(const Rgb& p, const Color& c) {
  // Each of the colour's 0 to 1 channels is rounded to the 0 to 255 scale (0.5 gives 128) and may
  // differ from the pixel by at most 3.
  const auto channel = [](double v) { return static_cast<int>(v * 255 + 0.5); };
  return std::abs(p.r - channel(c.red)) <= 3 && std::abs(p.g - channel(c.green)) <= 3 &&
         std::abs(p.b - channel(c.blue)) <= 3;
}
// Grey to black, as text is drawn over a white card.
bool IsInk(const Rgb& p) { return p.r < 160 && p.g < 160 && p.b < 160; }

// Counts ink over the rect's whole pixel rows and columns, skipping any part that lies outside the
// image, so a rect partly off the image still counts what is inside.
int InkPixels(const platform::Image& image, const Rect& rect) {
  int count = 0;
  for (int y = static_cast<int>(rect.minY()); y < static_cast<int>(rect.maxY()); ++y) {
    for (int x = static_cast<int>(rect.minX()); x < static_cast<int>(rect.maxX()); ++x) {
      if (x >= 0 && y >= 0 && x < image.pixelWidth() && y < image.pixelHeight() &&
          IsInk(Pixel(image, x, y))) {
        ++count;
      }
    }
  }
  return count;
}

TEST_CASE("A list of content objects under string headers shows as cards, drawn where laid out") {
  // A scale of 1 makes points and pixels equal, so layout frames serve directly as pixel
  // coordinates.
  platform::ScreenScaleScope scale(1.0);
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  auto window = platform::Window::create({0, 0, 320, 568});
  window->setHidden(false);
  auto controller = KRVx_VNTCollectionViewController::create();
  // Plain strings in the array become section headers and the objects after them become items,
  // which gives two sections of three and two items.
  auto model = KRVx_VNTCollectionViewModel::create(
      {"Settings", KRVx_ZOVTextContentViewObject::objectWithTitle("Display name", "Ada"),
       KRVx_ZOVCheckboxContentViewObject::objectWithText("Send reports", true, 1),
       KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVWeightedValueContentViewObject>(
           "Distance", "12 km"),
       "Status", KRVx_ZOVErrorContentViewObject::objectWithTitle("Could not load"),
       KRVx_ZOVLoadingContentViewObject::loadingContentViewObject()},
      controller);
  controller->setModel(model);
  const auto list = controller->collectionView();
  list->styleController()->setCellStyle(2);
  controller->view()->setFrame(window->bounds());
  window->addSubview(controller->view());
  controller->viewWillAppear(false);
  list->reloadData();
  krv_testing::Elapse(time, 0);
  window->layoutIfNeeded();
  krv_testing::Elapse(time, 1);

  REQUIRE(list->numberOfSections() == 2);
  CHECK(list->numberOfItemsInSection(0) == 3);
  CHECK(list->numberOfItemsInSection(1) == 2);
  // Renders the window's layer tree at scale 1; at 320 pixels wide, each x coordinate is one
  // point.
  const auto image = platform::LayerRenderer().renderImage(*window->layer(), 1.0);
  REQUIRE(image);
  REQUIRE(image->pixelWidth() == 320);
  // The cards stand on the list's background, which the style controller sets.
  const Color background = list->backgroundColor().value_or(Color{1, 1, 1, 1});
  // The corner must not be white, so the background check below cannot pass on a white card's
  // pixels.
  REQUIRE_FALSE(IsWhite(Pixel(*image, 0, 0)));
  const auto isListBackground = [&](const Rgb& p) { return IsColour(p, background); };

  // Every element where the layout placed it: the card inside the section insets, with the
  // list's background beside it.
  for (int64_t section = 0; section < 2; ++section) {
    for (int64_t item = 0; item < list->numberOfItemsInSection(section); ++item) {
      const IndexPath path = IndexPath::forItem(item, section);
      CAPTURE(path);
      const auto attributes = list->layoutAttributesForItemAtIndexPath(path);
      auto cell =
          std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(list->cellForItemAtIndexPath(path));
      REQUIRE(attributes);
      REQUIRE(cell);
      const Rect frame = list->convertRectToView(attributes->frame(), window.get());
      CHECK(cell->frame() == attributes->frame());
      // A width of 304 at minX 8 leaves an 8-point inset on each side of the 320-point window. So
      // x = 3 falls in the left inset and x = maxX - 4 inside the card.
      CHECK(frame.minX() == 8);
      CHECK(frame.size.width == 304);
      CHECK(isListBackground(Pixel(*image, 3, Centre(frame).y)));
      CHECK(IsWhite(Pixel(*image, frame.maxX() - 4, Centre(frame).y)));
      // A divider across the bottom of every item but a card's last.
      const bool last = item == list->numberOfItemsInSection(section) - 1;
      // Half a point above the bottom edge truncates to the frame's last pixel row, where a
      // divider would be drawn.
      const Rgb bottom = Pixel(*image, Centre(frame).x, frame.maxY() - 0.5);
      CHECK(IsWhite(bottom) == last);
      // Text where the content view's labels are.
      auto text = std::dynamic_pointer_cast<KRVx_ZOVTextContentView>(cell->objectContentView());
      // Only content views with a non-empty text label are checked; other cells are skipped.
      if (text && text->textLabel() && !text->textLabel()->text().empty()) {
        const Rect label =
            text->textLabel()->convertRectToView(text->textLabel()->bounds(), window.get());
        CHECK(label.minX() >= frame.minX());
        CHECK(label.maxX() <= frame.maxX());
        CHECK(label.minY() >= frame.minY());
        CHECK(label.maxY() <= frame.maxY());
        // More than 20 dark pixels inside the label's rect shows the text was actually drawn where
        // it was laid out.
        CHECK(InkPixels(*image, label) > 20);
      }
    }
    // The header's title sits above its card, in the header's frame.
    const auto header = list->supplementaryViewForElementKind(
        platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, section));
    REQUIRE(header);
    const Rect headerFrame = list->convertRectToView(header->frame(), window.get());
    // The same ink test is applied to the header's whole frame, so its title must be drawn inside
    // it.
    CHECK(InkPixels(*image, headerFrame) > 20);
  }
  // Nothing drawn below the content.
  const double contentBottom = list->collectionViewLayout()->collectionViewContentSize().height;
  // The content must end above the window's last rows so that y = 566 samples the empty list
  // rather than a cell.
  REQUIRE(contentBottom < 560);
  CHECK(isListBackground(Pixel(*image, 160, 566)));
}

}  // namespace vnt_collection_view_end_to_end_test
