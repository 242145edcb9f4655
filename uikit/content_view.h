#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/geometry.h"
#include "platform/ui/view.h"

class ZOVContentViewObject;

// Element kinds of a sectioned list.
inline constexpr uint64_t KRVx_ZOVElementKindFooter = 1;
inline constexpr uint64_t KRVx_ZOVElementKindHeader = 2;
inline constexpr uint64_t KRVx_ZOVElementKindItem = 3;

// What a kind of content view answers without an instance: the views it makes and, when it
// can, a row's height for an object. One shared instance stands for each view class, and an
// object names the one that shows it, so a list sizes its rows before any view exists.
class KRVx_ZOVContentViewClass {
 public:
  virtual ~KRVx_ZOVContentViewClass() = default;
  // The view class's name, for descriptions.
  virtual std::string className() const = 0;
  // A new view of the class; it adopts ZOVContentView.
  virtual std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const = 0;
  // The optional height answer: none when the class does not size its rows.
  virtual std::optional<double> heightForObject(const ZOVContentViewObject& /*object*/,
                                                double /*width*/) const {
    return std::nullopt;
  }
};

// The object of a row: names the view class that shows it. The element kind is optional: an
// object without one counts as an item.
class ZOVContentViewObject {
 public:
  virtual ~ZOVContentViewObject() = default;
  virtual const KRVx_ZOVContentViewClass& contentViewClass() const = 0;
  virtual std::optional<uint64_t> elementKind() const { return std::nullopt; }
  // Ignored by objects without an element kind.
  virtual void setElementKind(uint64_t /*kind*/) {}
};

// The kind a list reads from an object: its own, else item.
uint64_t KRVx_ZOVElementKindOfObject(const ZOVContentViewObject& object);
// The row height its view class answers for the object, 0 when the class gives none.
double KRVx_ZOVHeightForObject(const ZOVContentViewObject& object, double width);

// A reusable view that shows one object at a time.
class ZOVContentView {
 public:
  virtual ~ZOVContentView() = default;
  virtual void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) = 0;
  virtual void prepareForReuse() = 0;
  virtual bool isSelected() const = 0;
  virtual void setSelected(bool selected) = 0;
  virtual bool isHighlighted() const = 0;
  virtual void setHighlighted(bool highlighted) = 0;
};

// The plain object: element kind item, shown by the base content view.
class KRVx_ZOVBaseContentViewObject : public ZOVContentViewObject {
 public:
  const KRVx_ZOVContentViewClass& contentViewClass() const override;
  std::optional<uint64_t> elementKind() const override { return elementKind_; }
  void setElementKind(uint64_t kind) override { elementKind_ = kind; }

 private:
  uint64_t elementKind_ = KRVx_ZOVElementKindItem;
};

// The plain view: keeps the object it shows; its selected and highlighted flags have no effect
// of their own.
class KRVx_ZOVBaseContentView : public platform::View, public ZOVContentView {
 public:
  // The class of base content views.
  static const KRVx_ZOVContentViewClass& viewClass();

  void updateViewWithObject(const std::shared_ptr<ZOVContentViewObject>& object) override;
  // Drops the object; the view's accessibility traits become none.
  void prepareForReuse() override;
  bool isSelected() const override { return selected_; }
  void setSelected(bool selected) override { selected_ = selected; }
  bool isHighlighted() const override { return highlighted_; }
  void setHighlighted(bool highlighted) override { highlighted_ = highlighted; }
  const std::shared_ptr<ZOVContentViewObject>& object() const { return object_; }

 private:
  std::shared_ptr<ZOVContentViewObject> object_;
  bool selected_ = false;
  bool highlighted_ = false;
};
