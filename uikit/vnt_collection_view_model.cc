/*
 * Keeps a list's content as an ordered vector of sections, each with items and an optional header
 * and footer, built from a flat sectioned array or edited one change at a time. Item and section
 * changes report update actions through observeModelUpdateAction. When a change creates or deletes
 * a whole section, only the section action is recorded, not its items'. Setting a header or footer
 * reports nothing unless it appends a section. Out-of-range reads return null, zero or an empty
 * vector, and most out-of-range edits do nothing. Headers and footers share one set of slot
 * helpers, chosen by member pointer.
 */
#include "uikit/vnt_collection_view_model.h"

#include <algorithm>

#include "uikit/section_header_content_view.h"
#include "uikit/vnt_collection_view_cell.h"

// Elements compare by their stored value; compileDataWithSectionedArray uses this to recognise the
// array's last element.
bool KRVx_VNTSectionedArrayElement::isSameAs(const KRVx_VNTSectionedArrayElement& other) const {
  return value_ == other.value_;
}

std::shared_ptr<KRVx_VNTCollectionViewModel> KRVx_VNTCollectionViewModel::create(
    std::weak_ptr<VNTCollectionViewModelDelegate> delegate) {
  return create(KRVx_VNTSectionedArray{}, std::move(delegate));
}

// New models take the kit's cell class as their default and keep the delegate only weakly; an
// empty array leaves zero sections.
std::shared_ptr<KRVx_VNTCollectionViewModel> KRVx_VNTCollectionViewModel::create(
    const KRVx_VNTSectionedArray& sectionedArray,
    std::weak_ptr<VNTCollectionViewModelDelegate> delegate) {
  auto model = std::make_shared<KRVx_VNTCollectionViewModel>();
  model->defaultCellClass_ = KRVx_VNTCollectionViewCell::cellClass();
  model->delegate_ = std::move(delegate);
  model->compileDataWithSectionedArray(sectionedArray);
  return model;
}

// ---- Reading a sectioned array ----

std::optional<KRVx_VNTCollectionViewModel::ObjectPtr>
KRVx_VNTCollectionViewModel::parseElementOfKind(uint64_t kind,
                                                const KRVx_VNTSectionedArrayElement& element) {
  // The optional tells kinds apart. Nullopt means the element is not of this kind, while an
  // engaged null pointer is a header with an empty title, which still breaks a section but sets no
  // header. A title is read as a header whatever kind was asked for.
  if (const std::string* title = element.title()) {
    if (title->empty()) return ObjectPtr();
    return KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVSectionHeaderContentViewObject>(
        platform::TableCellText(*title));
  }
  ObjectPtr object = element.contentObject();
  if (!object) return std::nullopt;
  const std::optional<uint64_t> objectKind = object->elementKind();
  // An object with no element kind of its own counts only as an item; an object with a kind
  // matches only that kind.
  if (objectKind ? *objectKind == kind : kind == KRVx_ZOVElementKindItem) return object;
  return std::nullopt;
}

void KRVx_VNTCollectionViewModel::compileDataWithSectionedArray(
    const KRVx_VNTSectionedArray& sectionedArray) {
  // An empty array adds nothing, not even an empty section.
  if (sectionedArray.empty()) return;
  // The array's first section is the one appended now; s counts from there.
  int64_t s = numberOfSections();
  addSectionModelObject();
  // Example: {"Settings", a, b, c, "Status", d, e} on an empty model. Section 0 is added and
  // "Settings" heads it; a, b and c fill it. "Status" finds section 0 non-empty and opens section
  // 1, where d and e land, giving 3 and 2 items.
  for (const auto& element : sectionedArray) {
    if (auto header = parseElementOfKind(KRVx_ZOVElementKindHeader, element)) {
      // A header opens a new section only when the current one already holds something, so a
      // leading header uses the section appended above.
      if (!sections_[static_cast<size_t>(s)]->isEmpty()) {
        addSectionModelObject();
        ++s;
      }
      if (*header) sections_[static_cast<size_t>(s)]->headerObject = *header;
    } else if (auto item = parseElementOfKind(KRVx_ZOVElementKindItem, element)) {
      getOrAddModelObjectAtSection(s)->itemObjects.push_back(*item);
    } else if (auto footer = parseElementOfKind(KRVx_ZOVElementKindFooter, element)) {
      // A footer closes its section, and the next section is opened only when more elements
      // follow, so an array ending on a footer leaves no empty section behind.
      getOrAddModelObjectAtSection(s)->footerObject = *footer;
      if (!element.isSameAs(sectionedArray.back())) {
        addSectionModelObject();
        ++s;
      }
    }
  }
}

// ---- Sections ----

KRVx_VNTCollectionViewModel::SectionPtr KRVx_VNTCollectionViewModel::addSectionModelObject() {
  return insertSectionModelObjectAtIndex(numberOfSections());
}

KRVx_VNTCollectionViewModel::SectionPtr
KRVx_VNTCollectionViewModel::insertSectionModelObjectAtIndex(int64_t index) {
  // Out-of-range indexes are clamped: -1 inserts at the front and a large index appends, and the
  // action names the clamped index.
  const int64_t at = std::clamp<int64_t>(index, 0, numberOfSections());
  auto section = std::make_shared<KRVx_VNTSectionModelObject>();
  sections_.insert(sections_.begin() + at, section);
  observeModelUpdateAction(kUpdateActionInsert, IndexPath::forSection(at));
  return section;
}

KRVx_VNTCollectionViewModel::SectionPtr KRVx_VNTCollectionViewModel::modelObjectAtSection(
    int64_t section) const {
  return hasSection(section) ? sections_[static_cast<size_t>(section)] : nullptr;
}

KRVx_VNTCollectionViewModel::SectionPtr KRVx_VNTCollectionViewModel::getOrAddModelObjectAtSection(
    int64_t section) {
  if (hasSection(section)) return sections_[static_cast<size_t>(section)];
  // Only the index just past the end may be created; anything further yields null, and callers
  // then give up.
  if (section != numberOfSections()) return nullptr;
  return addSectionModelObject();
}

void KRVx_VNTCollectionViewModel::removeModelObjectAtSection(int64_t section) {
  if (!hasSection(section)) return;
  sections_.erase(sections_.begin() + section);
  // The action names the index the section had before it was erased.
  observeModelUpdateAction(kUpdateActionDelete, IndexPath::forSection(section));
}

bool KRVx_VNTCollectionViewModel::isSectionEmptyAtSection(int64_t section) const {
  return hasSection(section) && sections_[static_cast<size_t>(section)]->isEmpty();
}

// ---- Items ----

void KRVx_VNTCollectionViewModel::addItem(ObjectPtr item, int64_t section, bool observeChanges) {
  if (!item) return;
  // Comparing the section count before and after tells whether getOrAddModelObjectAtSection had to
  // append a section.
  const int64_t sectionsBefore = numberOfSections();
  auto target = getOrAddModelObjectAtSection(section);
  if (!target) return;
  target->itemObjects.push_back(std::move(item));
  // A section made for the item was recorded whole.
  if (observeChanges && numberOfSections() == sectionsBefore) {
    observeModelUpdateAction(
        kUpdateActionInsert,
        IndexPath::forItem(static_cast<int64_t>(target->itemObjects.size()) - 1, section));
  }
}

void KRVx_VNTCollectionViewModel::addItems(const std::vector<ObjectPtr>& items, int64_t section) {
  for (const auto& item : items) addItem(item, section, true);
}

void KRVx_VNTCollectionViewModel::insertItem(ObjectPtr item, const IndexPath& path) {
  if (!item) return;
  const int64_t sectionsBefore = numberOfSections();
  // Only section 0 is made for an insertion.
  const bool makesSection = path.section == 0 && sectionsBefore == 0;
  if (!makesSection && !hasSection(path.section)) return;
  // The item index may equal the count, which appends: with 3 items, 3 is accepted and 4 refused.
  if (path.item < 0 || path.item > numberOfItemsInSection(path.section)) return;
  // On an empty model, inserting at (0, 0) creates section 0 here, and the section's own insert
  // action stands for the item.
  auto& items = getOrAddModelObjectAtSection(path.section)->itemObjects;
  items.insert(items.begin() + path.item, std::move(item));
  if (numberOfSections() == sectionsBefore) observeModelUpdateAction(kUpdateActionInsert, path);
}

void KRVx_VNTCollectionViewModel::insertItems(const std::vector<ObjectPtr>& items,
                                              const std::vector<IndexPath>& paths) {
  for (size_t i = 0; i < items.size() && i < paths.size(); ++i) insertItem(items[i], paths[i]);
}

void KRVx_VNTCollectionViewModel::insertSection(int64_t section,
                                                const std::vector<ObjectPtr>& items,
                                                ObjectPtr header, ObjectPtr footer) {
  // Unlike insertSectionModelObjectAtIndex, this refuses out-of-range sections rather than
  // clamping them. The items go straight in, covered by the section's insert action; null items
  // are skipped, and setSlot ignores a null header or footer.
  if (section < 0 || section > numberOfSections()) return;
  auto inserted = insertSectionModelObjectAtIndex(section);
  for (const auto& item : items) {
    if (item) inserted->itemObjects.push_back(item);
  }
  setHeader(std::move(header), section);
  setFooter(std::move(footer), section);
}

void KRVx_VNTCollectionViewModel::removeItemAtIndexPath(const IndexPath& path) {
  if (!hasItemAtIndexPath(path)) return;
  auto& section = *sections_[static_cast<size_t>(path.section)];
  section.itemObjects.erase(section.itemObjects.begin() + path.item);
  // A removal that leaves the section empty deletes the section too, and only that deletion is
  // recorded.
  if (section.isEmpty()) {
    removeModelObjectAtSection(path.section);
  } else {
    observeModelUpdateAction(kUpdateActionDelete, path);
  }
}

void KRVx_VNTCollectionViewModel::removeItemsAtIndexPaths(const std::vector<IndexPath>& paths) {
  // Each index path once, the last first, so the earlier ones still name what they named.
  const std::set<IndexPath> sorted(paths.begin(), paths.end());
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) removeItemAtIndexPath(*it);
}

void KRVx_VNTCollectionViewModel::removeAllItemsInSection(int64_t section) {
  std::vector<IndexPath> paths;
  // A missing section reports zero items, so nothing is removed.
  for (int64_t i = 0; i < numberOfItemsInSection(section); ++i) {
    paths.push_back(IndexPath::forItem(i, section));
  }
  removeItemsAtIndexPaths(paths);
}

void KRVx_VNTCollectionViewModel::removeAllObjects() {
  // Runs from the last section down, so each deletion names an index that is still current.
  for (int64_t s = numberOfSections() - 1; s >= 0; --s) removeModelObjectAtSection(s);
}

void KRVx_VNTCollectionViewModel::replaceItemAtIndexPath(const IndexPath& path, ObjectPtr object) {
  if (!object || !hasItemAtIndexPath(path)) return;
  sections_[static_cast<size_t>(path.section)]->itemObjects[static_cast<size_t>(path.item)] =
      std::move(object);
  observeModelUpdateAction(kUpdateActionReload, path);
}

// Checks the destination against the list as it will be once the item has left; from must name an
// existing item, as moveItemAtIndexPath ensures.
bool KRVx_VNTCollectionViewModel::canPlaceMovedItem(const IndexPath& from,
                                                    const IndexPath& to) const {
  const auto& source = *sections_[static_cast<size_t>(from.section)];
  const bool sourceEmpties =
      source.itemObjects.size() == 1 && !source.headerObject && !source.footerObject;
  const int64_t sectionsAfter = numberOfSections() - (sourceEmpties ? 1 : 0);
  if (to.section < 0 || to.item < 0) return false;
  // Section 0 is made again when the move took the last one.
  if (sectionsAfter == 0) return to.section == 0 && to.item == 0;
  if (to.section >= sectionsAfter) return false;
  // When the source section will vanish, destination sections at or past it map to one index
  // higher today. Example: A has 1 item and no header or footer, B has 2 items. Moving (0,0) to
  // (0,2) empties A, so sectionsAfter is 1; section 0 then means B at today's index 1; itemsAfter
  // is 2, and item 2 is accepted as an append.
  const int64_t before = sourceEmpties && to.section >= from.section ? to.section + 1 : to.section;
  // Within one section, the item that leaves is subtracted: with 3 items, the last valid
  // destination is 2.
  const int64_t itemsAfter = numberOfItemsInSection(before) - (before == from.section ? 1 : 0);
  return to.item <= itemsAfter;
}

void KRVx_VNTCollectionViewModel::moveItemAtIndexPath(const IndexPath& from, const IndexPath& to) {
  ObjectPtr item = itemAtIndexPath(from);
  if (!item || !canPlaceMovedItem(from, to)) return;
  // Removal then insertion records a delete and an insert, or a section delete when the source
  // empties.
  removeItemAtIndexPath(from);
  insertItem(std::move(item), to);
}

void KRVx_VNTCollectionViewModel::exchangeItemAtIndexPath(const IndexPath& path,
                                                          const IndexPath& otherPath) {
  ObjectPtr item = itemAtIndexPath(path);
  ObjectPtr other = itemAtIndexPath(otherPath);
  if (!item || !other) return;
  // Each side is reported as a reload; exchanging a path with itself leaves the item in place and
  // reports it twice.
  replaceItemAtIndexPath(path, other);
  replaceItemAtIndexPath(otherPath, item);
}

// ---- Headers and footers ----

void KRVx_VNTCollectionViewModel::setSlot(SectionSlot slot, ObjectPtr object, int64_t section) {
  // A null object is ignored. Setting a slot records no action of its own, only the section insert
  // when it appends a section.
  if (!object) return;
  if (auto target = getOrAddModelObjectAtSection(section)) (*target).*slot = std::move(object);
}

void KRVx_VNTCollectionViewModel::removeSlot(SectionSlot slot, int64_t section) {
  auto target = modelObjectAtSection(section);
  if (!target || !((*target).*slot)) return;
  ((*target).*slot).reset();
  // Clearing a section's last content deletes the section; otherwise nothing is reported.
  if (target->isEmpty()) removeModelObjectAtSection(section);
}

void KRVx_VNTCollectionViewModel::moveSlot(SectionSlot slot, int64_t from, int64_t to) {
  auto source = modelObjectAtSection(from);
  if (!source || !((*source).*slot)) return;
  ObjectPtr object = (*source).*slot;
  // The target is read after the object has left, with its section when that empties.
  const ObjectPtr& otherSlot = slot == &KRVx_VNTSectionModelObject::headerObject
                                   ? source->footerObject
                                   : source->headerObject;
  // The source's emptiness is predicted from its items and its other slot, as removeSlot will find
  // them.
  const bool sourceEmpties = source->itemObjects.empty() && !otherSlot;
  const int64_t sectionsAfter = numberOfSections() - (sourceEmpties ? 1 : 0);
  // to may equal the count after removal, which makes setSlot append a new section. Example: with
  // two sections, moving a header that is section 1's only content gives sectionsAfter 1, so to
  // may be 0 or 1.
  if (to < 0 || to > sectionsAfter) return;
  removeSlot(slot, from);
  setSlot(slot, std::move(object), to);
}

void KRVx_VNTCollectionViewModel::exchangeSlot(SectionSlot slot, int64_t section,
                                               int64_t otherSection) {
  auto first = modelObjectAtSection(section);
  auto second = modelObjectAtSection(otherSection);
  if (!first || !second) return;
  // Swaps in place, nulls included, and reloads both sections; giving the same section twice
  // reloads it twice.
  std::swap((*first).*slot, (*second).*slot);
  observeModelUpdateAction(kUpdateActionReload, IndexPath::forSection(section));
  observeModelUpdateAction(kUpdateActionReload, IndexPath::forSection(otherSection));
}

int64_t KRVx_VNTCollectionViewModel::sectionForSlot(SectionSlot slot,
                                                    const ZOVContentViewObject* object) const {
  if (!object) return platform::kNotFound;
  for (size_t s = 0; s < sections_.size(); ++s) {
    // Matches by pointer identity; the first section that matches wins.
    if (((*sections_[s]).*slot).get() == object) return static_cast<int64_t>(s);
  }
  return platform::kNotFound;
}

void KRVx_VNTCollectionViewModel::setHeader(ObjectPtr header, int64_t section) {
  setSlot(&KRVx_VNTSectionModelObject::headerObject, std::move(header), section);
}
void KRVx_VNTCollectionViewModel::setFooter(ObjectPtr footer, int64_t section) {
  setSlot(&KRVx_VNTSectionModelObject::footerObject, std::move(footer), section);
}
void KRVx_VNTCollectionViewModel::removeHeaderInSection(int64_t section) {
  removeSlot(&KRVx_VNTSectionModelObject::headerObject, section);
}
void KRVx_VNTCollectionViewModel::removeFooterInSection(int64_t section) {
  removeSlot(&KRVx_VNTSectionModelObject::footerObject, section);
}
void KRVx_VNTCollectionViewModel::moveHeaderInSection(int64_t from, int64_t to) {
  moveSlot(&KRVx_VNTSectionModelObject::headerObject, from, to);
}
void KRVx_VNTCollectionViewModel::moveFooterInSection(int64_t from, int64_t to) {
  moveSlot(&KRVx_VNTSectionModelObject::footerObject, from, to);
}
void KRVx_VNTCollectionViewModel::exchangeHeaderInSection(int64_t section, int64_t otherSection) {
  exchangeSlot(&KRVx_VNTSectionModelObject::headerObject, section, otherSection);
}
void KRVx_VNTCollectionViewModel::exchangeFooterInSection(int64_t section, int64_t otherSection) {
  exchangeSlot(&KRVx_VNTSectionModelObject::footerObject, section, otherSection);
}
int64_t KRVx_VNTCollectionViewModel::sectionForHeader(const ZOVContentViewObject* header) const {
  return sectionForSlot(&KRVx_VNTSectionModelObject::headerObject, header);
}
int64_t KRVx_VNTCollectionViewModel::sectionForFooter(const ZOVContentViewObject* footer) const {
  return sectionForSlot(&KRVx_VNTSectionModelObject::footerObject, footer);
}

// ---- Queries ----

KRVx_VNTCollectionViewModel::ObjectPtr KRVx_VNTCollectionViewModel::itemAtIndexPath(
    const IndexPath& path) const {
  // Negative or past-the-end indexes give null rather than failing, which the has queries below
  // rely on.
  if (!hasSection(path.section) || path.item < 0) return nullptr;
  const auto& items = sections_[static_cast<size_t>(path.section)]->itemObjects;
  return path.item < static_cast<int64_t>(items.size()) ? items[static_cast<size_t>(path.item)]
                                                        : nullptr;
}

std::vector<KRVx_VNTCollectionViewModel::ObjectPtr> KRVx_VNTCollectionViewModel::itemsAtIndexPaths(
    const std::vector<IndexPath>& paths) const {
  std::vector<ObjectPtr> items;
  for (const auto& path : paths) {
    if (auto item = itemAtIndexPath(path)) items.push_back(std::move(item));
  }
  return items;
}

std::vector<KRVx_VNTCollectionViewModel::ObjectPtr> KRVx_VNTCollectionViewModel::itemsInSection(
    int64_t section) const {
  auto found = modelObjectAtSection(section);
  return found ? found->itemObjects : std::vector<ObjectPtr>{};
}

KRVx_VNTCollectionViewModel::ObjectPtr KRVx_VNTCollectionViewModel::firstItemInSection(
    int64_t section) const {
  return itemAtIndexPath(IndexPath::forItem(0, section));
}

KRVx_VNTCollectionViewModel::ObjectPtr KRVx_VNTCollectionViewModel::lastItemInSection(
    int64_t section) const {
  // On an empty section the index is -1, which itemAtIndexPath turns into null.
  return itemAtIndexPath(IndexPath::forItem(numberOfItemsInSection(section) - 1, section));
}

KRVx_VNTCollectionViewModel::ObjectPtr KRVx_VNTCollectionViewModel::headerInSection(
    int64_t section) const {
  auto found = modelObjectAtSection(section);
  return found ? found->headerObject : nullptr;
}

KRVx_VNTCollectionViewModel::ObjectPtr KRVx_VNTCollectionViewModel::footerInSection(
    int64_t section) const {
  auto found = modelObjectAtSection(section);
  return found ? found->footerObject : nullptr;
}

bool KRVx_VNTCollectionViewModel::hasItemAtIndexPath(const IndexPath& path) const {
  return itemAtIndexPath(path) != nullptr;
}
bool KRVx_VNTCollectionViewModel::hasItemInSection(int64_t section) const {
  return firstItemInSection(section) != nullptr;
}
bool KRVx_VNTCollectionViewModel::hasHeaderInSection(int64_t section) const {
  return headerInSection(section) != nullptr;
}
bool KRVx_VNTCollectionViewModel::hasFooterInSection(int64_t section) const {
  return footerInSection(section) != nullptr;
}

bool KRVx_VNTCollectionViewModel::isValidIndexPath(const IndexPath& path) const {
  // A path counts as valid when it names an item, or when its section has a header or footer,
  // whatever the item index.
  return hasItemAtIndexPath(path) || hasHeaderInSection(path.section) ||
         hasFooterInSection(path.section);
}

std::optional<platform::IndexPath> KRVx_VNTCollectionViewModel::indexPathForItem(
    const ZOVContentViewObject* item) const {
  // Searches by pointer identity in section order, then item order, and returns the first match.
  if (!item) return std::nullopt;
  for (size_t s = 0; s < sections_.size(); ++s) {
    const auto& items = sections_[s]->itemObjects;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].get() == item) {
        return IndexPath::forItem(static_cast<int64_t>(i), static_cast<int64_t>(s));
      }
    }
  }
  return std::nullopt;
}

int64_t KRVx_VNTCollectionViewModel::numberOfItemsInSection(int64_t section) const {
  auto found = modelObjectAtSection(section);
  return found ? static_cast<int64_t>(found->itemObjects.size()) : 0;
}

// Section by section, items only; headers and footers are not included.
std::vector<platform::IndexPath> KRVx_VNTCollectionViewModel::allIndexPaths() const {
  std::vector<IndexPath> paths;
  for (int64_t s = 0; s < numberOfSections(); ++s) {
    for (int64_t i = 0; i < numberOfItemsInSection(s); ++i) {
      paths.push_back(IndexPath::forItem(i, s));
    }
  }
  return paths;
}
