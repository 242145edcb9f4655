#pragma once

#include <memory>
#include <vector>

#include "uikit/content_view.h"

// One section of a kit list: its items in order and an optional header and footer, all content
// objects. The list's model keeps these and changes them; a section with none of them is empty.
struct KRVx_VNTSectionModelObject {
  using ObjectPtr = std::shared_ptr<ZOVContentViewObject>;

  bool isEmpty() const { return itemObjects.empty() && !headerObject && !footerObject; }

  std::vector<ObjectPtr> itemObjects;
  ObjectPtr headerObject;
  ObjectPtr footerObject;
};
