/*
 * Builds cell text and fills title and subtitle cell objects; the subtitle class routes its
 * title-only initialiser into its three-argument one.
 */
#include "platform/ui/table_cell_object.h"

namespace platform {

TableCellText::TableCellText(std::vector<TextRun> runs) : runs_(std::move(runs)), attributed_(true) {
  // Joins the runs' characters so that string() and empty() work for attributed text too.
  for (const TextRun& run : runs_) string_ += run.text;
}

bool TableCellText::operator==(const TableCellText& other) const {
  if (attributed_ != other.attributed_ || string_ != other.string_) return false;
  // Plain texts match by their characters alone; attributed ones also match each run's text, font
  // and line break mode.
  if (!attributed_) return true;
  if (runs_.size() != other.runs_.size()) return false;
  for (size_t i = 0; i < runs_.size(); ++i) {
    const TextRun& a = runs_[i];
    const TextRun& b = other.runs_[i];
    if (a.text != b.text || a.font != b.font || a.lineBreakMode != b.lineBreakMode) return false;
  }
  return true;
}

void TableTitleCellObject::initWithTitle(std::optional<TableCellText> title, ImagePtr image) {
  title_ = std::move(title);
  image_ = std::move(image);
}

void TableSubtitleCellObject::initWithTitle(std::optional<TableCellText> title, ImagePtr image) {
  initWithTitle(std::move(title), std::nullopt, std::move(image));
}

void TableSubtitleCellObject::initWithTitle(std::optional<TableCellText> title,
                                            std::optional<TableCellText> subtitle,
                                            ImagePtr image) {
  // Qualified, so the base's body runs rather than the override above, which would call back here
  // without end.
  TableTitleCellObject::initWithTitle(std::move(title), std::move(image));
  subtitle_ = std::move(subtitle);
}

}  // namespace platform
