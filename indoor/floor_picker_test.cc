// The floor picker of a building: its height and rows, taps injected through a window that make
// levels active in the indoor state, the selection following changes made elsewhere, and the
// edge shadows of a list that scrolls.

#include "indoor/floor_picker.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "mapview/ui_settings_view.h"
#include "platform/animation/drag_coefficient.h"
#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/foundation/time_source.h"
#include "platform/text/font_registry.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

namespace floor_picker_cases {

using namespace indoor_testing;
using krvcore::model::IndoorID;

namespace {

// Floors 0 to count − 1.
BuildingSpec Floors(const std::string& id, int count, bool underground = false) {
  std::vector<int32_t> numbers;
  // Level numbers are 0, 1000, 2000 and so on, one per floor.
  for (int i = 0; i < count; ++i) numbers.push_back(i * 1000);
  BuildingSpec spec = SimpleBuilding(id, numbers);
  spec.underground = underground;
  return spec;
}

struct PickerFixture {
  // Time is manual here, so animations move only through advanceSeconds or Elapse.
  platform::ManualTimeScope time{1.0e6, 10};
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  // Counts calls of the callback passed to create; only activating a level counts.
  int logged = 0;

  // Rows of font size + 22 points.
  std::shared_ptr<KRVFloorPickerViewController> Picker(
      const std::shared_ptr<KRVIndoorBuilding>& b, const std::shared_ptr<KRVIndoorLevel>& active,
      double fontSize = 22, std::shared_ptr<const platform::Image> icon = nullptr) {
    KRVFloorPickerViewController::Style style;
    style.font = platform::FontRegistry::systemFont(fontSize);
    style.textColor = platform::Color::white(0.13);
    style.selectedTextColor = {0, 0, 1, 1};
    style.selectionColor = platform::Color::white(0.9);
    style.backgroundImage = KRVUISettingsView::floorPickerBackground();
    style.placemarkIconImage = std::move(icon);
    return KRVFloorPickerViewController::create(b, active, state, [this] { ++logged; }, style);
  }
  // Lets the display link run for the time.
  void Elapse(double seconds) {
    // Steps of 0.05 s, running the main loop after each so display-link work and animation
    // delegates get their turn.
    for (double t = 0; t < seconds; t += 0.05) {
      time.advanceSeconds(0.05);
      platform::RunLoop::main()->runUntilIdle();
    }
  }
  // Shows the picker in the window, the height its rows take of 500 points.
  void Show(const std::shared_ptr<KRVFloorPickerViewController>& picker, int maxRows = 8) {
    window->setHidden(false);
    // Placed at (200, 10), 52 wide, with a height of whole rows within 460 points. Example: 10
    // floors with maxRows 8 give 8 × 44 + 5 = 357.
    picker->view()->setFrame({200, 10, 52, picker->heightThatFits(460, maxRows)});
    window->addSubview(picker->view());
    // Laid out at once, so the first layout, which has no animation, puts in the mask.
    picker->view()->layoutIfNeeded();
  }
  // The middle of a row on screen, in the window.
  platform::Point RowCentre(const KRVFloorPickerViewController& picker, size_t row) const {
    const auto frame = picker.view()->frame();
    // x 26 is the middle of the 52-wide view. Example: row 2 with 44-point rows and no offset sits
    // at 10 + 2.5 + 2.5 × 44 = 122.5.
    return {frame.origin.x + 26, frame.origin.y + KRVFloorPickerViewController::kInset +
                                     (static_cast<double>(row) + 0.5) * picker.rowHeight() -
                                     picker.contentOffset()};
  }
};

}  // namespace

TEST_CASE_FIXTURE(PickerFixture, "The picker's height takes whole rows within the room given") {
  const auto ten = Building(Floors("100", 10));
  const auto three = Building(Floors("200", 3));
  struct Case {
    std::shared_ptr<KRVIndoorBuilding> building;
    double height;
    int maxRows;
    double expected;
  };
  // The four cases: 10 floors held to 8 rows; 3 floors; 131.9 points, where 3 rows need 137 and so
  // only 2 fit; maxRows 0, which leaves only the 5 points of insets.
  for (const Case& c : {Case{ten, 500, 8, 8 * 44 + 5}, Case{three, 500, 8, 3 * 44 + 5},
                        Case{ten, 131.9, 8, 2 * 44 + 5}, Case{ten, 500, 0, 5}}) {
    CAPTURE(c.height);
    CAPTURE(c.maxRows);
    const auto picker = Picker(c.building, nullptr);
    REQUIRE(picker);
    // The row height is the font's 22 points plus 22.
    CHECK(picker->rowHeight() == 44);
    CHECK(picker->heightThatFits(c.height, c.maxRows) == c.expected);
  }
}

TEST_CASE_FIXTURE(PickerFixture, "Rows map to levels, an underground building's first row to none") {
  const auto above = Building(Floors("100", 2));
  const auto below = Building(Floors("200", 2, true));
  state->addBuilding(above);
  state->addBuilding(below);
  const auto up = Picker(above, above->levels()[1]);
  const auto down = Picker(below, below->levels()[0]);
  REQUIRE(up);
  REQUIRE(down);
  Show(up);
  Show(down);
  CHECK(up->numRows() == 2);
  // An underground building has an extra first row that stands for no level.
  CHECK(down->numRows() == 3);
  CHECK(up->cell(0)->floorLabel()->text() == above->levels()[0]->shortName());
  // The row for no level is labelled with a dash.
  CHECK(down->cell(0)->floorLabel()->text() == "\u2014");
  CHECK(down->cell(2)->floorLabel()->text() == below->levels()[1]->shortName());
  struct Case {
    size_t row;
    size_t upLevel, downLevel;
  };
  const size_t none = KRVFloorPickerViewController::kNoLevel;
  // Below ground every row is one level ahead of its level, and row 0 maps to kNoLevel.
  for (const Case& c : {Case{0, 0, none}, Case{1, 1, 0}, Case{2, 2, 1}}) {
    CAPTURE(c.row);
    CHECK(up->levelIndexFromCellIndex(c.row) == c.upLevel);
    CHECK(down->levelIndexFromCellIndex(c.row) == c.downLevel);
  }
  // A building above ground has no row for "no level", shown as -1.
  CHECK(up->rowIndexToActivate(none) == -1);
  CHECK(down->rowIndexToActivate(none) == 0);
  CHECK(down->rowIndexToActivate(1) == 2);
  // The active levels are selected from the start.
  CHECK(up->selectedRow() == 1);
  // Level 0 below ground is row 1, because row 0 stands for no level.
  CHECK(down->selectedRow() == 1);
}

TEST_CASE_FIXTURE(PickerFixture, "A tapped row makes its level active; row 0 clears the level") {
  const auto below = Building(Floors("200", 2, true));
  state->addBuilding(below);
  state->setActiveLevelID(below->levels()[0]->indoorID(), below->indoorID());
  const auto picker = Picker(below, below->levels()[0]);
  Show(picker);
  platform::TouchInjector fingers(window);

  // Row 2 of the underground building is its level 1.
  fingers.tap(RowCentre(*picker, 2));
  CHECK(picker->selectedRow() == 2);
  CHECK(KRVIndoorIDsMatch(state->activeLevelIDForBuilding(*below), *below->levels()[1]->indoorID()));
  CHECK(logged == 1);
  // The selected row shows in the selection colours.
  CHECK(picker->cell(2)->floorLabel()->textColor() == platform::Color{0, 0, 1, 1});
  // An unselected row keeps the plain text colour.
  CHECK(picker->cell(1)->floorLabel()->textColor() == platform::Color::white(0.13));

  fingers.tap(RowCentre(*picker, 0));
  platform::RunLoop::main()->runUntilIdle();
  CHECK(picker->selectedRow() == 0);
  // Tapping row 0 leaves the building with no active level.
  CHECK_FALSE(state->activeLevelIDForBuilding(*below).valid());
  // Clearing the level is not logged.
  CHECK(logged == 1);
}

TEST_CASE_FIXTURE(PickerFixture, "A level set elsewhere moves the selection; another building's does not") {
  const auto building = Building(Floors("100", 3));
  const auto other = Building(Floors("300", 3));
  state->addBuilding(building);
  state->addBuilding(other);
  state->setActiveLevelID(building->levels()[0]->indoorID(), building->indoorID());
  platform::RunLoop::main()->runUntilIdle();
  const auto picker = Picker(building, building->levels()[0]);
  Show(picker);
  state->setActiveLevelID(building->levels()[2]->indoorID(), building->indoorID());
  platform::RunLoop::main()->runUntilIdle();
  CHECK(picker->selectedRow() == 2);
  CHECK(picker->activeLevelIndex() == 2);
  // A change to the other building leaves this picker's selection at row 2.
  state->setActiveLevelID(other->levels()[1]->indoorID(), other->indoorID());
  platform::RunLoop::main()->runUntilIdle();
  CHECK(picker->selectedRow() == 2);
}

TEST_CASE_FIXTURE(PickerFixture, "Edge shadows follow the scrolling, and hide under four rows") {
  const auto building = Building(Floors("100", 10));
  SUBCASE("three rows fit: both shadows hidden") {
    const auto picker = Picker(building, building->levels()[0]);
    // Three rows give a card of 137 points; 137 / 44 is 3, under 4, so both shadows hide.
    Show(picker, 3);
    CHECK(picker->shadowsHidden());
    CHECK(picker->container()->topShadowLayer()->isHidden());
    CHECK(picker->container()->bottomShadowLayer()->isHidden());
  }
  SUBCASE("eight rows of ten: the top shadow shows once scrolled by 10 points") {
    const auto picker = Picker(building, building->levels()[0]);
    Show(picker, 8);
    CHECK_FALSE(picker->shadowsHidden());
    CHECK(picker->contentOffset() == 0);
    CHECK_FALSE(picker->topShadowShown());
    CHECK(picker->bottomShadowShown());
    // The top shadow appears only from an offset of 10 points.
    picker->setContentOffset(9.9);
    CHECK_FALSE(picker->topShadowShown());
    picker->setContentOffset(10);
    CHECK(picker->topShadowShown());
    // Scrolled to the end: no bottom shadow; the offset stops at the content's end.
    picker->setContentOffset(1000);
    // 10 rows of 44 are 440 points against a list of 357 − 5 = 352, so the offset stops at 88.
    CHECK(picker->contentOffset() == 2 * 44);
    CHECK_FALSE(picker->bottomShadowShown());
    // A tap on the last row, scrolled into view, selects it.
    platform::TouchInjector fingers(window);
    // With the offset of 88 taken off, row 9's centre is at 10 + 2.5 + 9.5 × 44 − 88 = 342.5,
    // inside the view.
    fingers.tap(RowCentre(*picker, 9));
    CHECK(picker->selectedRow() == 9);
  }
}

TEST_CASE_FIXTURE(PickerFixture, "A picker gone leaves the state's listeners") {
  const auto building = Building(Floors("100", 2));
  state->addBuilding(building);
  std::weak_ptr<KRVFloorPickerViewController> weak;
  {
    auto picker = Picker(building, building->levels()[0]);
    weak = picker;
  }
  // Nothing else holds the picker, so it is gone once its scope ends.
  CHECK(weak.expired());
  state->setActiveLevelID(building->levels()[1]->indoorID(), building->indoorID());
  // Nothing is checked here: the state change only has to run with the picker gone.
  platform::RunLoop::main()->runUntilIdle();
}

namespace {

// The view drawn alone at one pixel a point, as 0xRRGGBBAA pixels.
std::shared_ptr<platform::Image> Draw(platform::View& view) {
  const platform::Size size = view.bounds().size;
  // The size is cut to whole pixels: 137 rows for a 137-point card.
  auto context = platform::BitmapContext::createRGB(static_cast<int>(size.width),
                                                    static_cast<int>(size.height));
  REQUIRE(context);
  view.layer()->renderInContext(*context);
  return context->makeImage(1.0);
}

// A shift of 24 reads red and a shift of 0 reads alpha.
int ChannelOf(uint32_t rgba, int shift) { return static_cast<int>((rgba >> shift) & 0xFF); }

// How many pixels of the box lie further than 60 from the colour in some channel.
int Differing(const platform::Image& image, const platform::Rect& box, const platform::Color& c) {
  int count = 0;
  // The wanted channels are scaled to 0–255 and truncated; alpha is never compared.
  const int want[] = {static_cast<int>(c.red * 255), static_cast<int>(c.green * 255),
                      static_cast<int>(c.blue * 255)};
  for (int y = static_cast<int>(box.minY()); y < static_cast<int>(box.maxY()); ++y) {
    for (int x = static_cast<int>(box.minX()); x < static_cast<int>(box.maxX()); ++x) {
      const uint32_t p = image.rgbaAt(x, y);
      for (int i = 0; i < 3; ++i) {
        // Shifts 24, 16 and 8 read red, green and blue, and the break counts each pixel only once.
        if (std::abs(ChannelOf(p, 24 - 8 * i) - want[i]) > 60) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

}  // namespace

TEST_CASE_FIXTURE(PickerFixture, "The picker draws its card, the names and the selected row") {
  const auto building = Building(Floors("100", 3));
  state->addBuilding(building);
  const auto picker = Picker(building, building->levels()[1]);
  Show(picker);
  const auto image = Draw(*picker->view());
  // Three rows: 3 × 44 + 5 = 137.
  REQUIRE(image->pixelHeight() == 137);
  const double h = picker->rowHeight();
  const platform::Color white = platform::Color::white(1);
  const platform::Color selection = platform::Color::white(0.9);
  for (size_t row = 0; row < 3; ++row) {
    CAPTURE(row);
    const double top = KRVFloorPickerViewController::kInset + static_cast<double>(row) * h;
    const bool selected = row == 1;
    // The row's ground away from the name: white card, or the selection colour.
    const uint32_t ground = image->rgbaAt(6, static_cast<int>(top + 4));
    // The selected row's red is 230, from the 0.9 white; other rows show the card's white, 255,
    // and alpha is 255 in both.
    CHECK(ChannelOf(ground, 24) == (selected ? 230 : 255));
    CHECK(ChannelOf(ground, 0) == 255);
    // The name's glyphs lie in the label's box, in the text colours.
    const platform::Rect label{4.5, top + 11, 43, 22};
    // More than 10 pixels away from the ground colour shows that glyphs were drawn.
    CHECK(Differing(*image, label, selected ? selection : white) > 10);
  }
  // The selected name is drawn blue: some of its pixels have far more blue than red.
  bool blue = false;
  for (int y = 0; y < 22 && !blue; ++y) {
    for (int x = 5; x < 47 && !blue; ++x) {
      // Row 1's label starts at 2.5 + 44 + 11 = 57.5, so the scan starts at pixel row 57.
      const uint32_t p = image->rgbaAt(x, static_cast<int>(2.5 + h + 11) + y);
      blue = ChannelOf(p, 8) - ChannelOf(p, 24) > 100;
    }
  }
  CHECK(blue);
  // Outside the card's rounded corner nothing opaque is drawn; the shadow falls below it.
  CHECK(ChannelOf(image->rgbaAt(0, 0), 0) < 40);
  // Alpha at the bottom middle is compared with alpha at the top middle.
  CHECK(ChannelOf(image->rgbaAt(26, 136), 0) > ChannelOf(image->rgbaAt(26, 0), 0));
}

TEST_CASE_FIXTURE(PickerFixture, "A resized picker animates its rounded outline to the new size") {
  platform::SetAnimationDragCoefficientForTesting(1);
  const auto building = Building(Floors("100", 10));
  state->addBuilding(building);
  const auto picker = Picker(building, building->levels()[0]);
  Show(picker, 3);
  const auto first = picker->container()->maskLayer();
  REQUIRE(first);
  // The 3-row card of 52×137.
  const auto outline = KRVFloorPickerContainerView::copyRoundedRectFromBounds({0, 0, 52, 137});
  CHECK(first->path() == outline);
  // Inset 2.5, corners of radius 2: the outline spans (2.5, 2.5) to (49.5, 134.5).
  double minX = 1e9, maxX = -1e9, maxY = -1e9;
  for (const auto& p : outline) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  CHECK(minX == doctest::Approx(2.5));
  CHECK(maxX == doctest::Approx(49.5));
  CHECK(maxY == doctest::Approx(134.5));

  // Taller: the outline moves there over 0.15 s, its bottom half-way part of the way through.
  picker->view()->setFrame({200, 10, 52, 181});
  picker->view()->layoutIfNeeded();
  const auto bottomNow = [&] {
    double bottom = 0;
    for (const auto& p : std::dynamic_pointer_cast<platform::AnimatedShapeLayer>(
                             picker->container()->maskLayer()->presentationLayer())
                             ->path()) {
      bottom = std::max(bottom, p.y);
    }
    return bottom;
  };
  // Half of the 0.15 s, so the bottom must lie strictly between the old 134.5 and the new 178.5.
  time.advanceSeconds(0.075);
  platform::RunLoop::main()->runUntilIdle();
  CHECK(bottomNow() > 134.5);
  CHECK(bottomNow() < 178.5);
  // Runs past the animation's end, so animationDidStop puts in the fresh mask.
  Elapse(0.3);
  // The animation ended: a new mask of the new outline, and the list filling the card.
  CHECK(picker->container()->maskLayer() != first);
  CHECK(picker->container()->maskLayer()->animationKeys().empty());
  CHECK(bottomNow() == doctest::Approx(178.5));
  // The table frame that the container gives a 52×181 card.
  CHECK(picker->tableView()->frame() == platform::Rect{0, 2.5, 52, 176});
}

TEST_CASE_FIXTURE(PickerFixture, "A rotation's duration drives the next outline animation") {
  platform::SetAnimationDragCoefficientForTesting(1);
  const auto building = Building(Floors("100", 10));
  state->addBuilding(building);
  const auto picker = Picker(building, building->levels()[0]);
  // Five rows give a 225-point card, so the 137-point frame below is a real change that animates.
  Show(picker, 5);
  platform::ViewControllerTransitionCoordinator coordinator(1.0);
  // The coordinator's 1.0 s is stored in the container until the next layout.
  picker->viewWillTransitionToSize({52, 137}, coordinator);
  CHECK(picker->container()->willRotateDuration() == 1.0);
  picker->view()->setFrame({200, 10, 52, 137});
  picker->view()->layoutIfNeeded();
  // Taken by that layout and cleared.
  CHECK(picker->container()->willRotateDuration() == 0);
  const auto mask = picker->container()->maskLayer();
  REQUIRE(mask->animationForKey("path"));
  CHECK(mask->animationForKey("path")->duration() == 1.0);
  // Scrolled meanwhile without hearing it; the end of the rotation shows the top shadow.
  picker->tableView()->setBounds({0, 40, 52, 132});
  CHECK_FALSE(picker->topShadowShown());
  coordinator.completeTransition();
  // Completing the transition recomputes the shadows, and 40 ≥ 10 shows the top one.
  CHECK(picker->topShadowShown());
}

TEST_CASE_FIXTURE(PickerFixture, "Edge shadows are gradients of the given stops") {
  const auto building = Building(Floors("100", 10));
  const auto picker = Picker(building, building->levels()[0]);
  Show(picker, 8);
  const auto& top = picker->container()->topShadowLayer();
  const auto& bottom = picker->container()->bottomShadowLayer();
  CHECK(top->locations() == std::vector<double>{0.0, 0.7, 1.0});
  CHECK(bottom->locations() == std::vector<double>{0.0, 0.3, 1.0});
  CHECK(top->colors() == KRVFloorPickerViewController::clearGradient());
  CHECK(bottom->colors() == KRVFloorPickerViewController::bottomShadowGradient());
  CHECK(bottom->colors().back() == platform::Color::white(1, 1));
  // Shadows as tall as 0.8 of a row, at the card's edges.
  CHECK(top->frame() == platform::Rect{2.5, 2.5, 47, 36});
  CHECK(bottom->frame() == platform::Rect{2.5, 357 - 2.5 - 36, 47, 36});
  // An offset of 20 passes the 10-point threshold, so the top strip switches to the shadow
  // gradient.
  picker->setContentOffset(20);
  CHECK(top->colors() == KRVFloorPickerViewController::topShadowGradient());
  CHECK(top->colors().front() == platform::Color::white(1, 1));
}

TEST_CASE_FIXTURE(PickerFixture, "Icons show under the names of the levels in the sets only") {
  const auto building = Building(Floors("100", 3));
  auto icon = platform::Image::withPixels(6, 4, platform::PixelFormat::ARGB32Premultiplied,
                                          std::vector<uint8_t>(6 * 4 * 4, 0xFF));
  const auto picker = Picker(building, building->levels()[0], 22, icon);
  Show(picker);
  for (size_t row = 0; row < 3; ++row) CHECK_FALSE(picker->cell(row)->placemarkIconView());
  picker->setPlacemarkIconLevelIDs({*building->levels()[1]->indoorID()});
  // Measle levels also get the icon, so rows 1 and 2 both show it.
  picker->setMeasleLevelIDs({*building->levels()[2]->indoorID()});
  CHECK_FALSE(picker->cell(0)->placemarkIconView());
  REQUIRE(picker->cell(1)->placemarkIconView());
  REQUIRE(picker->cell(2)->placemarkIconView());
  picker->cell(1)->layoutIfNeeded();
  // Centred under the name: font 22 + 11 + 1 below the row's top.
  CHECK(picker->cell(1)->placemarkIconView()->frame() == platform::Rect{23, 34, 6, 4});
  // The selection stays where it was.
  CHECK(picker->selectedRow() == 0);
  CHECK(picker->cell(0)->isSelected());
  // An empty set removes the icon again.
  picker->setPlacemarkIconLevelIDs({});
  CHECK_FALSE(picker->cell(1)->placemarkIconView());
}

}  // namespace floor_picker_cases
