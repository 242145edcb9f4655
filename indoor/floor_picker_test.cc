// The floor picker of a building: its height and rows, taps injected through a window that make
// levels active in the indoor state, the selection following changes made elsewhere, and the
// edge shadows of a list that scrolls.

#include "indoor/floor_picker.h"

#include <doctest/doctest.h>

#include "indoor/indoor_test_support.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/text/font_registry.h"
#include "platform/ui/touch_injector.h"
#include "platform/ui/window.h"

using namespace indoor_testing;
using krvcore::model::IndoorID;

namespace {

// Floors 0 to count − 1.
BuildingSpec Floors(const std::string& id, int count, bool underground = false) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(i * 1000);
  BuildingSpec spec = SimpleBuilding(id, numbers);
  spec.underground = underground;
  return spec;
}

struct PickerFixture {
  platform::ManualTimeScope time{1.0e6, 10};
  std::shared_ptr<KRVIndoorState> state = KRVIndoorState::create();
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 320, 480});
  int logged = 0;

  // Rows of font size + 22 points.
  std::shared_ptr<KRVFloorPickerViewController> Picker(const std::shared_ptr<KRVIndoorBuilding>& b,
                                                       const std::shared_ptr<KRVIndoorLevel>& active,
                                                       double fontSize = 22) {
    KRVFloorPickerViewController::Style style{platform::FontRegistry::systemFont(fontSize),
                                              platform::Color::white(0.13),
                                              {0, 0, 1, 1},
                                              platform::Color::white(0.9)};
    return KRVFloorPickerViewController::create(b, active, state, [this] { ++logged; }, style);
  }
  // Shows the picker in the window, the height its rows take of 500 points.
  void Show(const std::shared_ptr<KRVFloorPickerViewController>& picker, int maxRows = 8) {
    window->setHidden(false);
    picker->view()->setFrame({200, 10, 52, picker->heightThatFits(460, maxRows)});
    window->addSubview(picker->view());
    picker->view()->layoutIfNeeded();
  }
  // The middle of a row on screen, in the window.
  platform::Point RowCentre(const KRVFloorPickerViewController& picker, size_t row) const {
    const auto frame = picker.view()->frame();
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
  for (const Case& c : {Case{ten, 500, 8, 8 * 44 + 5}, Case{three, 500, 8, 3 * 44 + 5},
                        Case{ten, 131.9, 8, 2 * 44 + 5}, Case{ten, 500, 0, 5}}) {
    CAPTURE(c.height);
    CAPTURE(c.maxRows);
    const auto picker = Picker(c.building, nullptr);
    REQUIRE(picker);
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
  CHECK(up->numRows() == 2);
  CHECK(down->numRows() == 3);
  CHECK(up->cells()[0]->floorLabel()->text() == above->levels()[0]->shortName());
  CHECK(down->cells()[0]->floorLabel()->text() == "\u2014");
  CHECK(down->cells()[2]->floorLabel()->text() == below->levels()[1]->shortName());
  struct Case {
    size_t row;
    size_t upLevel, downLevel;
  };
  const size_t none = KRVFloorPickerViewController::kNoLevel;
  for (const Case& c : {Case{0, 0, none}, Case{1, 1, 0}, Case{2, 2, 1}}) {
    CAPTURE(c.row);
    CHECK(up->levelIndexFromCellIndex(c.row) == c.upLevel);
    CHECK(down->levelIndexFromCellIndex(c.row) == c.downLevel);
  }
  CHECK(up->rowIndexToActivate(none) == -1);
  CHECK(down->rowIndexToActivate(none) == 0);
  CHECK(down->rowIndexToActivate(1) == 2);
  // The active levels are selected from the start.
  CHECK(up->selectedRow() == 1);
  CHECK(down->selectedRow() == 1);
}

TEST_CASE_FIXTURE(PickerFixture, "A tapped row makes its level active; row 0 clears the level") {
  const auto below = Building(Floors("200", 2, true));
  state->addBuilding(below);
  state->setActiveLevelID(below->levels()[0]->indoorID(), below->indoorID());
  const auto picker = Picker(below, below->levels()[0]);
  Show(picker);
  platform::TouchInjector fingers(window);

  fingers.tap(RowCentre(*picker, 2));
  CHECK(picker->selectedRow() == 2);
  CHECK(KRVIndoorIDsMatch(state->activeLevelIDForBuilding(*below), *below->levels()[1]->indoorID()));
  CHECK(logged == 1);
  // The selected row shows in the selection colours.
  CHECK(picker->cells()[2]->floorLabel()->textColor() == platform::Color{0, 0, 1, 1});
  CHECK(picker->cells()[1]->floorLabel()->textColor() == platform::Color::white(0.13));

  fingers.tap(RowCentre(*picker, 0));
  platform::RunLoop::main()->runUntilIdle();
  CHECK(picker->selectedRow() == 0);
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
  state->setActiveLevelID(other->levels()[1]->indoorID(), other->indoorID());
  platform::RunLoop::main()->runUntilIdle();
  CHECK(picker->selectedRow() == 2);
}

TEST_CASE_FIXTURE(PickerFixture, "Edge shadows follow the scrolling, and hide under four rows") {
  const auto building = Building(Floors("100", 10));
  SUBCASE("three rows fit: both shadows hidden") {
    const auto picker = Picker(building, building->levels()[0]);
    Show(picker, 3);
    CHECK(picker->shadowsHidden());
    CHECK(picker->topShadow()->isHidden());
    CHECK(picker->bottomShadow()->isHidden());
  }
  SUBCASE("eight rows of ten: the top shadow shows once scrolled by 10 points") {
    const auto picker = Picker(building, building->levels()[0]);
    Show(picker, 8);
    CHECK_FALSE(picker->shadowsHidden());
    CHECK(picker->contentOffset() == 0);
    CHECK_FALSE(picker->topShadowShown());
    CHECK(picker->bottomShadowShown());
    picker->setContentOffset(9.9);
    CHECK_FALSE(picker->topShadowShown());
    picker->setContentOffset(10);
    CHECK(picker->topShadowShown());
    // Scrolled to the end: no bottom shadow; the offset stops at the content's end.
    picker->setContentOffset(1000);
    CHECK(picker->contentOffset() == 2 * 44);
    CHECK_FALSE(picker->bottomShadowShown());
    // A tap on the last row, scrolled into view, selects it.
    platform::TouchInjector fingers(window);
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
  CHECK(weak.expired());
  state->setActiveLevelID(building->levels()[1]->indoorID(), building->indoorID());
  platform::RunLoop::main()->runUntilIdle();
}
