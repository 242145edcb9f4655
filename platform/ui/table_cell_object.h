#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/text/text_layout.h"
#include "platform/ui/accessibility.h"

namespace platform {

// The text of a cell: plain, or runs with fonts of their own (attributed). The characters are
// kept either way, so that a reader of plain text sees the runs' characters.
class TableCellText {
 public:
  TableCellText() = default;
  TableCellText(std::string text) : string_(std::move(text)) {}  // NOLINT: plain text
  TableCellText(const char* text) : string_(text ? text : "") {}  // NOLINT: plain text
  TableCellText(std::vector<TextRun> runs);                        // NOLINT: attributed text

  const std::string& string() const { return string_; }
  const std::vector<TextRun>& runs() const { return runs_; }
  bool isAttributed() const { return attributed_; }
  bool empty() const { return string_.empty(); }
  bool operator==(const TableCellText& other) const;

 private:
  std::string string_;
  std::vector<TextRun> runs_;
  bool attributed_ = false;
};

// A model object of a table row with a title and an image. Objects are made through the
// factories, which make an instance of the class asked for and run its initialiser, so that a
// subclass's initialiser (which may ask its own virtual methods) sees the whole object. Every
// object answers the accessibility attributes; it is no element unless a subclass says so.
class TableTitleCellObject : public AccessibilityObject {
 public:
  using ImagePtr = std::shared_ptr<const Image>;

  TableTitleCellObject() = default;

  template <typename T = TableTitleCellObject>
  static std::shared_ptr<T> objectWithTitle(std::optional<TableCellText> title) {
    return objectWithTitle<T>(std::move(title), nullptr);
  }
  template <typename T = TableTitleCellObject>
  static std::shared_ptr<T> objectWithTitle(std::optional<TableCellText> title, ImagePtr image) {
    auto object = std::make_shared<T>();
    object->initWithTitle(std::move(title), std::move(image));
    return object;
  }

  // The initialiser the factories run; a subclass adds its own fields after the base's.
  virtual void initWithTitle(std::optional<TableCellText> title, ImagePtr image);

  const std::optional<TableCellText>& title() const { return title_; }
  void setTitle(std::optional<TableCellText> title) { title_ = std::move(title); }
  const ImagePtr& image() const { return image_; }
  void setImage(ImagePtr image) { image_ = std::move(image); }

 private:
  std::optional<TableCellText> title_;
  ImagePtr image_;
};

// A title object with a subtitle below the title.
class TableSubtitleCellObject : public TableTitleCellObject {
 public:
  TableSubtitleCellObject() = default;

  using TableTitleCellObject::objectWithTitle;
  template <typename T = TableSubtitleCellObject>
  static std::shared_ptr<T> objectWithTitle(std::optional<TableCellText> title,
                                            std::optional<TableCellText> subtitle) {
    return objectWithTitle<T>(std::move(title), std::move(subtitle), nullptr);
  }
  template <typename T = TableSubtitleCellObject>
  static std::shared_ptr<T> objectWithTitle(std::optional<TableCellText> title,
                                            std::optional<TableCellText> subtitle,
                                            ImagePtr image) {
    auto object = std::make_shared<T>();
    object->initWithTitle(std::move(title), std::move(subtitle), std::move(image));
    return object;
  }

  // The title-only initialiser leads here with no subtitle.
  void initWithTitle(std::optional<TableCellText> title, ImagePtr image) override;
  // The designated initialiser of subtitle objects; subclasses override this one.
  virtual void initWithTitle(std::optional<TableCellText> title,
                             std::optional<TableCellText> subtitle, ImagePtr image);

  const std::optional<TableCellText>& subtitle() const { return subtitle_; }
  void setSubtitle(std::optional<TableCellText> subtitle) { subtitle_ = std::move(subtitle); }

 private:
  std::optional<TableCellText> subtitle_;
};

}  // namespace platform
