/*
 * Tests that the cell object factories build the class asked for through its virtual initialiser,
 * and that cell text is either plain or made of runs. A counting subclass overrides the
 * three-argument initialiser and records each call, so the tests can see that a title-only factory
 * on a subtitle class still goes through the subtitle initialiser exactly once. The text test
 * checks that runs join into one plain string and that equality compares attributes as well as
 * characters.
 */
#include "platform/ui/table_cell_object.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform {
namespace {

// A subclass whose initialiser sees the whole object: it records what the factories gave.
class CountingCellObject : public TableSubtitleCellObject {
 public:
  using TableSubtitleCellObject::initWithTitle;
  // The base initialiser runs first, so the counter rises only after the title, subtitle and image
  // are stored.
  void initWithTitle(std::optional<TableCellText> title, std::optional<TableCellText> subtitle,
                     ImagePtr image) override {
    TableSubtitleCellObject::initWithTitle(std::move(title), std::move(subtitle),
                                           std::move(image));
    ++initialised;
  }
  int initialised = 0;
};

}  // namespace

TEST_CASE("Cell object factories make the class asked for through its initialiser") {
  auto plain = TableTitleCellObject::objectWithTitle("Plain");
  REQUIRE(plain->title());
  CHECK(plain->title()->string() == "Plain");
  CHECK_FALSE(plain->title()->isAttributed());
  CHECK(plain->image() == nullptr);

  // The title-only factory of a subtitle class runs the subtitle initialiser, subtitle none.
  auto titled = TableTitleCellObject::objectWithTitle<CountingCellObject>("Title");
  // Exactly one call shows the title-only factory reached the overriding initialiser once.
  CHECK(titled->initialised == 1);
  CHECK_FALSE(titled->subtitle());
  auto both = TableSubtitleCellObject::objectWithTitle<CountingCellObject>("Title", "Sub");
  CHECK(both->initialised == 1);
  REQUIRE(both->subtitle());
  CHECK(both->subtitle()->string() == "Sub");
  // With neither text the cell has no title, and it is expected not to be an accessibility
  // element.
  auto none = TableSubtitleCellObject::objectWithTitle(std::nullopt, std::nullopt);
  CHECK_FALSE(none->title());
  CHECK_FALSE(none->isAccessibilityElement());
}

TEST_CASE("Cell text is plain or attributed and keeps the runs' characters") {
  TextFont bold;
  bold.bold = true;
  const TableCellText runs(std::vector<TextRun>{{"Bold", bold, std::nullopt}, {" rest", {}, {}}});
  CHECK(runs.isAttributed());
  CHECK(runs.string() == "Bold rest");
  // The characters match, but an attributed text never equals a plain one.
  CHECK_FALSE(runs == TableCellText("Bold rest"));
  CHECK(runs == TableCellText(runs.runs()));
  const TableCellText other(std::vector<TextRun>{{"Bold", std::nullopt, std::nullopt},
                                                 {" rest", {}, {}}});
  // Runs that differ only in their font still make the texts unequal.
  CHECK_FALSE(runs == other);
  CHECK(TableCellText().empty());
  // A null C string gives empty text.
  CHECK(TableCellText(static_cast<const char*>(nullptr)).empty());
}

}  // namespace platform
