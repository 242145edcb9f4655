/*
 * Tests KRVx_VNTCollectionViewModel from its reading of sectioned arrays, through the batch
 * updates it hands a collection view and its handling of out-of-range mutations and queries, to
 * cell dequeuing, info bars and editing. Text builds content objects, and Describe renders a model
 * as a string such as "H(T) a b / c". ModelListFixture puts a kit collection view into a headless
 * window with a RecordingLayout that writes down each batch, sorted. Most tests compare Describe
 * and the last batch, then call settle to let animations and completions run, and finally check
 * that every visible cell holds the model's own object. Listener stands in as the model delegate,
 * with settable answers and a log of what it hears.
 */
#include "uikit/vnt_collection_view_model.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/time_source.h"
#include "platform/ui/collection_view_flow_layout.h"
#include "platform/ui/window.h"
#include "uikit/checkbox_content_view_object.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/collection_view_info_bar.h"
#include "uikit/elapse_test_support.h"
#include "uikit/section_header_content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/vnt_collection_view_cell.h"

namespace {

using platform::IndexPath;
using Model = KRVx_VNTCollectionViewModel;
using ObjectPtr = std::shared_ptr<ZOVContentViewObject>;

// The kind decides how a sectioned array reads the object: as an item by default, or, for example,
// as a footer that closes its section.
std::shared_ptr<KRVx_ZOVTextContentViewObject> Text(const std::string& title,
                                                    uint64_t kind = KRVx_ZOVElementKindItem) {
  auto object = KRVx_ZOVTextContentViewObject::objectWithTitle(platform::TableCellText(title));
  object->setElementKind(kind);
  return object;
}

// A content object that does not answer an element kind.
class Kindless : public ZOVContentViewObject {
 public:
  explicit Kindless(std::string name) : name(std::move(name)) {}
  // Kindless answers no element kind, yet the array still reads it as an item, as the "bare" entry
  // in the element-kinds case shows.
  const KRVx_ZOVContentViewClass& contentViewClass() const override {
    return KRVx_ZOVBaseContentView::viewClass();
  }
  std::string name;
};

// Text objects and the header objects made from titles are both title cell objects, so both render
// by title here. A title cell object without a title renders as empty, and anything else as "?".
std::string NameOf(const ObjectPtr& object) {
  if (auto* text = dynamic_cast<const platform::TableTitleCellObject*>(object.get())) {
    return text->title() ? text->title()->string() : "";
  }
  if (auto* kindless = dynamic_cast<const Kindless*>(object.get())) return kindless->name;
  return "?";
}

// The model's sections as "H(header) item item F(footer)", separated by " / ".
std::string Describe(const Model& model) {
  std::string out;
  for (int64_t s = 0; s < model.numberOfSections(); ++s) {
    std::vector<std::string> parts;
    if (auto header = model.headerInSection(s)) parts.push_back("H(" + NameOf(header) + ")");
    for (const auto& item : model.itemsInSection(s)) parts.push_back(NameOf(item));
    if (auto footer = model.footerInSection(s)) parts.push_back("F(" + NameOf(footer) + ")");
    std::string section;
    // The separator goes only between parts, so a section never starts with a space.
    for (const auto& part : parts) section += (section.empty() ? "" : " ") + part;
    // " / " goes only before sections after the first, so an empty model describes as "".
    out += (s ? " / " : "") + section;
  }
  return out;
}

// A cell that takes content objects, as the kit's cell does.
class ContentCell : public platform::CollectionViewCell, public KRVx_VNTContentObjectCell {
 public:
  // The exact object is stored so that checkCellsMatchModel can compare identities, not contents.
  void updateCellWithObject(const ObjectPtr& object) override { this->object = object; }
  // The optional stays empty until the model calls this, which tells a set value apart from one
  // never passed.
  void setAllowsCellInteractionsWhileEditing(bool allows) override {
    allowsInteractionsWhileEditing = allows;
  }
  ObjectPtr object;
  std::optional<bool> allowsInteractionsWhileEditing;
};

// The name becomes the first half of the reuse identifier, for example
// "ContentCell.KRVx_ZOVTextContentView", or "BoxCell…" for the delegate's class.
KRVx_VNTCellClass ContentCellClass(const std::string& name = "ContentCell") {
  return {name, [] { return platform::View::make<ContentCell>(platform::Rect()); }};
}

// A flow layout that writes down each batch update it is handed, as "delete 0" for a section
// and "delete 0.2" for an item.
class RecordingLayout : public platform::CollectionViewFlowLayout {
 public:
  void prepareForCollectionViewUpdates(
      const std::vector<platform::CollectionViewUpdateItem>& items) override {
    std::vector<std::string> batch;
    for (const auto& item : items) {
      const bool insert = item.action == platform::CollectionUpdateAction::kInsert;
      // Inserts are named by their position after the batch, while deletes and reloads use the
      // position before it. This is why several removals report the content as it was.
      const IndexPath& path = insert ? item.indexPathAfterUpdate : item.indexPathBeforeUpdate;
      std::string text = insert                                                     ? "insert "
                         : item.action == platform::CollectionUpdateAction::kDelete ? "delete "
                                                                                    : "reload ";
      text += std::to_string(path.section);
      if (!path.namesSection()) text += "." + std::to_string(path.item);
      batch.push_back(text);
    }
    // Sorting makes each expected batch independent of the order in which the updates arrive.
    std::sort(batch.begin(), batch.end());
    batches.push_back(batch);
    // The base layout still gets the items, so the view animates as usual.
    platform::CollectionViewFlowLayout::prepareForCollectionViewUpdates(items);
  }
  std::vector<std::vector<std::string>> batches;
};

// A kit collection view in a headless window, fed by a model of the array, with 44-point rows
// and 20-point headers and footers.
struct ModelListFixture {
  explicit ModelListFixture(const KRVx_VNTSectionedArray& array)
      : window(platform::Window::create({0, 0, 320, 480})),
        layout(std::make_shared<RecordingLayout>()),
        model(Model::create(array)) {
    // The sizes are set before the view is created, so the very first layout uses 44-point rows
    // and 20-point headers and footers.
    layout->setItemSize({320, 44});
    layout->setHeaderReferenceSize({320, 20});
    layout->setFooterReferenceSize({320, 20});
    view = KRVx_VNTCollectionView::create({0, 0, 320, 480}, layout);
    window->addSubview(view);
    // The default cell class must be in place before the data source is set and the view lays out,
    // otherwise the first cells would not be ContentCells.
    model->setDefaultCellClass(ContentCellClass());
    view->setDataSource(model);
    view->layoutIfNeeded();
  }

  // Lets animations end and lays the list out again.
  void settle() {
    // Advancing the manual clock one second lets the animations end and the batch completions run.
    // The batch tests only see their completion flag set after this call.
    krv_testing::Elapse(time, 1.0);
    view->layoutIfNeeded();
  }
  // The last batch's reports; none when no batch ran.
  std::vector<std::string> lastBatch() const {
    // An empty result stands both for no batch at all and for a batch with no items.
    return layout->batches.empty() ? std::vector<std::string>{} : layout->batches.back();
  }
  // Every item of the model is shown by a cell holding that very object, headers likewise.
  void checkCellsMatchModel() {
    // The count matches only while every item fits inside the 480-point-high view, which holds for
    // the small arrays used here.
    CHECK(view->visibleCells().size() == model->allIndexPaths().size());
    for (const auto& path : model->allIndexPaths()) {
      CAPTURE(path.section);
      CAPTURE(path.item);
      auto cell = std::dynamic_pointer_cast<ContentCell>(view->cellForItemAtIndexPath(path));
      REQUIRE(cell);
      CHECK(cell->object == model->itemAtIndexPath(path));
    }
    for (int64_t s = 0; s < model->numberOfSections(); ++s) {
      // Headers are looked up by IndexPath::forItem(0, s). A section without a header must have no
      // view, so nullptr is compared with nullptr.
      auto header = std::dynamic_pointer_cast<ContentCell>(view->supplementaryViewForElementKind(
          platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, s)));
      CHECK((header ? header->object : nullptr) == model->headerInSection(s));
    }
  }

  // It is declared first, so the clock is built before the window and view and destroyed after
  // them.
  platform::ManualTimeScope time{1'700'000'000.0, 100.0};
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<RecordingLayout> layout;
  std::shared_ptr<Model> model;
  std::shared_ptr<KRVx_VNTCollectionView> view;
};

TEST_CASE("Sectioned arrays read into sections") {
  auto a = Text("a"), b = Text("b"), c = Text("c"), d = Text("d");
  auto foot = Text("foot", KRVx_ZOVElementKindFooter);
  struct Case {
    const char* name;
    KRVx_VNTSectionedArray array;
    const char* sections;
  };
  // Each entry pairs a sectioned array with the Describe string it must read as.
  const Case cases[] = {
      {"titles open sections with headers", {"Fruit", a, b, "Veg", c}, "H(Fruit) a b / H(Veg) c"},
      {"an empty string opens a section without a header", {a, "", b}, "a / b"},
      {"a footer closes its section", {a, foot, b}, "a F(foot) / b"},
      {"a trailing footer leaves no empty section", {a, b, foot}, "a b F(foot)"},
      {"a leading title heads the first section", {"Only", a}, "H(Only) a"},
      {"a title after a footer heads the next section",
       {a, foot, "Next", b},
       "a F(foot) / H(Next) b"},
      {"element kinds",
       {Text("k1", KRVx_ZOVElementKindFooter), Text("k2", KRVx_ZOVElementKindHeader),
        Text("k3", KRVx_ZOVElementKindItem), std::make_shared<Kindless>("bare"),
        std::make_shared<platform::TableTitleCellObject>(), std::make_shared<int>(7),
        static_cast<const char*>(nullptr)},
       "F(k1) / H(k2) k3 bare"},
      {"an empty array", {}, ""},
  };
  // Each case builds a fresh model, so no state carries over between cases.
  for (const auto& c : cases) {
    CAPTURE(c.name);
    auto model = Model::create(c.array);
    CHECK(Describe(*model) == c.sections);
  }

  // Titles become section header objects; the empty string none.
  auto model = Model::create({"Fruit", a, "", d});
  auto header =
      std::dynamic_pointer_cast<KRVx_ZOVSectionHeaderContentViewObject>(model->headerInSection(0));
  REQUIRE(header);
  CHECK(header->elementKind() == KRVx_ZOVElementKindHeader);
  CHECK_FALSE(model->hasHeaderInSection(1));
  // allIndexPaths lists items only. Header objects take no index path.
  CHECK(model->allIndexPaths() == std::vector{IndexPath::forItem(0, 0), IndexPath::forItem(0, 1)});
}

TEST_CASE("Changes inside a batch reach the collection view as one update") {
  auto a = Text("a"), b = Text("b"), c = Text("c"), d = Text("d"), e = Text("e");
  auto foot = Text("foot", KRVx_ZOVElementKindFooter);
  using Strings = std::vector<std::string>;
  struct Case {
    const char* name;
    KRVx_VNTSectionedArray array;
    std::function<void(Model&)> change;
    Strings reports;
    const char* after;
  };
  // Each case gives the starting array, the change, the sorted batch report expected and the
  // content afterwards.
  const Case cases[] = {
      {"a bare section's only item takes the section",
       {a, "", b},
       [](Model& m) { m.removeItemAtIndexPath(IndexPath::forItem(0, 0)); },
       {"delete 0"},
       "b"},
      {"an item under a header goes alone",
       {"T", a},
       [](Model& m) { m.removeItemAtIndexPath(IndexPath::forItem(0, 0)); },
       {"delete 0.0"},
       "H(T)"},
      {"several removals name the content as it was",
       {a, b, c, d},
       [](Model& m) {
         // The paths arrive out of order. The report names them by their old positions 0, 1 and 2,
         // leaving d.
         m.removeItemsAtIndexPaths(
             {IndexPath::forItem(0, 0), IndexPath::forItem(2, 0), IndexPath::forItem(1, 0)});
       },
       {"delete 0.0", "delete 0.1", "delete 0.2"},
       "d"},
      {"removals across sections",
       {a, "", b, c},
       [](Model& m) {
         // Emptying the bare section 0 is reported as a section delete, while b keeps its old path
         // 1.0.
         m.removeItemsAtIndexPaths({IndexPath::forItem(0, 0), IndexPath::forItem(0, 1)});
       },
       {"delete 0", "delete 1.0"},
       "c"},
      {"a replacement reloads its item",
       {a, b},
       [e](Model& m) { m.replaceItemAtIndexPath(IndexPath::forItem(1, 0), e); },
       {"reload 0.1"},
       "a e"},
      {"added and inserted items",
       {a, b},
       [d, e](Model& m) {
         // The insert at 0 shifts a and b down, so d, added at the end, reports as 0.3 counted
         // after both changes.
         m.insertItem(e, IndexPath::forItem(0, 0));
         m.addItem(d, 0);
       },
       {"insert 0.0", "insert 0.3"},
       "e a b d"},
      {"a section inserted whole",
       {a, "", b},
       [c, d, foot](Model& m) {
         // A section inserted with its items, header and footer is reported as one section insert,
         // not one entry per item.
         m.insertSection(1, {c, d}, Text("New", 2), foot);
       },
       {"insert 1"},
       "a / H(New) c d F(foot) / b"},
      {"adding to the section after the last makes one",
       {a},
       [c](Model& m) { m.addItem(c, 1); },
       {"insert 1"},
       "a / c"},
      {"a header-only section goes with its header",
       {"T", "U", a},
       [](Model& m) { m.removeHeaderInSection(0); },
       {"delete 0"},
       "H(U) a"},
      {"exchanged headers, a missing one included, reload both sections",
       {"T", a, "", b},
       [](Model& m) { m.exchangeHeaderInSection(0, 1); },
       {"reload 0", "reload 1"},
       "a / H(T) b"},
      {"exchanged items reload both",
       {a, b, c},
       [](Model& m) {
         m.exchangeItemAtIndexPath(IndexPath::forItem(0, 0), IndexPath::forItem(2, 0));
       },
       {"reload 0.0", "reload 0.2"},
       "c b a"},
      {"a move is a removal and an insertion",
       {a, b, "", c},
       [](Model& m) { m.moveItemAtIndexPath(IndexPath::forItem(0, 0), IndexPath::forItem(1, 1)); },
       {"delete 0.0", "insert 1.1"},
       "b / c a"},
      {"moving a bare section's only item takes the section",
       {a, "", b},
       // The target is named as the content stands once the section has gone.
       [](Model& m) { m.moveItemAtIndexPath(IndexPath::forItem(0, 0), IndexPath::forItem(1, 0)); },
       {"delete 0", "insert 0.1"},
       "b a"},
      {"everything goes, section by section",
       {a, "", b, "", c},
       [](Model& m) { m.removeAllObjects(); },
       {"delete 0", "delete 1", "delete 2"},
       ""},
  };
  // Each case starts from a fresh fixture whose cells already match the model.
  for (const auto& c : cases) {
    CAPTURE(c.name);
    ModelListFixture list(c.array);
    list.checkCellsMatchModel();
    bool completed = false;
    // The completion checks that observing has stopped by the time it runs. Right after
    // performBatchUpdates returns, the checks below still see it on.
    list.model->performBatchUpdates([&] { c.change(*list.model); }, *list.view,
                                    [&](bool finished) {
                                      CHECK_FALSE(list.model->isObservingChanges());
                                      completed = finished;
                                    });
    CHECK(list.lastBatch() == c.reports);
    CHECK(Describe(*list.model) == c.after);
    CHECK(list.model->isObservingChanges());
    // Settling runs the completion, which must report the batch as finished.
    list.settle();
    CHECK(completed);
    list.checkCellsMatchModel();
  }
}

TEST_CASE("Outside a batch changes are not recorded") {
  auto a = Text("a"), b = Text("b"), e = Text("e");
  ModelListFixture list({a, b});
  // This change is made outside any batch, so nothing records it and the view is not told.
  list.model->replaceItemAtIndexPath(IndexPath::forItem(1, 0), e);
  // Recording an update action directly, outside a batch, is ignored as well.
  list.model->observeModelUpdateAction(Model::kUpdateActionReload, IndexPath::forItem(0, 0));
  // A null update block sends the layout no batch at all.
  list.model->performBatchUpdates(nullptr, *list.view);
  CHECK(list.lastBatch().empty());
  list.settle();
  // The collection view was not told: the old object still shows until the owner reloads.
  auto cell = std::dynamic_pointer_cast<ContentCell>(
      list.view->cellForItemAtIndexPath(IndexPath::forItem(1, 0)));
  REQUIRE(cell);
  CHECK(cell->object == b);
  list.view->reloadData();
  list.view->layoutIfNeeded();
  list.checkCellsMatchModel();
}

TEST_CASE("A batch inside another's updates replaces the record and completes with it") {
  // The outer batch's record is replaced when the inner batch starts, so only changes made after
  // that point appear in the single batch.
  auto a = Text("a"), b = Text("b"), e = Text("e"), f = Text("f"), x = Text("x");
  ModelListFixture list({a, b});
  auto& model = *list.model;
  std::vector<std::string> completions;
  model.performBatchUpdates(
      [&] {
        model.replaceItemAtIndexPath(IndexPath::forItem(0, 0), e);  // lost with the record
        model.performBatchUpdates([&] { model.addItem(x, 0); }, *list.view,
                                  [&](bool) { completions.push_back("inner"); });
        model.replaceItemAtIndexPath(IndexPath::forItem(1, 0), f);
      },
      *list.view, [&](bool) { completions.push_back("outer"); });
  // The nested call does not issue a separate batch to the layout.
  CHECK(list.layout->batches.size() == 1);
  CHECK(list.lastBatch() == std::vector<std::string>{"insert 0.2", "reload 0.1"});
  CHECK(completions.empty());
  list.settle();
  // Both completions run only when the shared batch ends, the outer first.
  CHECK(completions == std::vector<std::string>{"outer", "inner"});
  CHECK_FALSE(model.isObservingChanges());
  const auto shown = [&](int64_t item) {
    auto cell = std::dynamic_pointer_cast<ContentCell>(
        list.view->cellForItemAtIndexPath(IndexPath::forItem(item, 0)));
    return cell ? cell->object : nullptr;
  };
  // Cell 0 still shows a: the model holds e there, but that reload was lost with the replaced
  // record.
  CHECK(shown(0) == a);
  CHECK(shown(1) == f);
  CHECK(shown(2) == x);
}

TEST_CASE("Mutations at missing positions change nothing and report nothing") {
  auto x = Text("x");
  using Change = std::function<void(Model&)>;
  // The argument order is item then section, as in IndexPath::forItem.
  const auto at = [](int64_t item, int64_t section) { return IndexPath::forItem(item, section); };
  struct Case {
    const char* name;
    Change change;
  };
  // Every case runs against "H(T) a b / c". Positions one past the last item or section can be
  // valid targets, so the cases go further than that.
  const Case cases[] = {
      {"insert past a section's end", [&](Model& m) { m.insertItem(x, at(3, 0)); }},
      {"insert into a missing section", [&](Model& m) { m.insertItem(x, at(0, 2)); }},
      {"insert at a negative item", [&](Model& m) { m.insertItem(x, at(-1, 0)); }},
      {"add two sections past the end", [&](Model& m) { m.addItem(x, 3); }},
      {"add a null item", [&](Model& m) { m.addItem(nullptr, 0); }},
      {"insert a section past the end",
       [&](Model& m) { m.insertSection(3, {x}, nullptr, nullptr); }},
      {"remove a missing item", [&](Model& m) { m.removeItemAtIndexPath(at(2, 0)); }},
      {"remove in a missing section", [&](Model& m) { m.removeItemsAtIndexPaths({at(0, 5)}); }},
      {"remove a missing section", [&](Model& m) { m.removeSection(2); }},
      {"remove a header never set", [&](Model& m) { m.removeHeaderInSection(1); }},
      {"remove a footer in a missing section", [&](Model& m) { m.removeFooterInSection(-1); }},
      {"replace a missing item", [&](Model& m) { m.replaceItemAtIndexPath(at(1, 1), x); }},
      {"replace with null", [&](Model& m) { m.replaceItemAtIndexPath(at(0, 0), nullptr); }},
      {"exchange with a missing item",
       [&](Model& m) { m.exchangeItemAtIndexPath(at(0, 0), at(4, 1)); }},
      {"move a missing item", [&](Model& m) { m.moveItemAtIndexPath(at(7, 0), at(0, 0)); }},
      {"move past the target's end", [&](Model& m) { m.moveItemAtIndexPath(at(0, 0), at(2, 1)); }},
      {"move into a missing section", [&](Model& m) { m.moveItemAtIndexPath(at(0, 0), at(0, 4)); }},
      {"set a header two sections on", [&](Model& m) { m.setHeader(Text("H", 2), 3); }},
      {"move a header nowhere", [&](Model& m) { m.moveHeaderInSection(0, 5); }},
      {"move a header that is not there", [&](Model& m) { m.moveHeaderInSection(1, 0); }},
      {"exchange headers with a missing section",
       [&](Model& m) { m.exchangeHeaderInSection(0, 2); }},
  };
  // Each case must leave both the model and the batch record untouched, and the cells still
  // matching.
  for (const auto& c : cases) {
    CAPTURE(c.name);
    ModelListFixture list({"T", Text("a"), Text("b"), "", Text("c")});
    const std::string before = Describe(*list.model);
    list.model->performBatchUpdates([&] { c.change(*list.model); }, *list.view);
    CHECK(list.lastBatch().empty());
    CHECK(Describe(*list.model) == before);
    list.settle();
    list.checkCellsMatchModel();
  }

  // What may be made: section 0 for the first insertion, and one section at the end.
  ModelListFixture empty({});
  // In an empty model, inserting at (0, 0) creates section 0, and the footer then creates section
  // 1 one past the end. Both report as section inserts.
  empty.model->performBatchUpdates(
      [&] {
        empty.model->insertItem(x, at(0, 0));
        empty.model->setFooter(Text("f", 1), 1);
      },
      *empty.view);
  CHECK(empty.lastBatch() == std::vector<std::string>{"insert 0", "insert 1"});
  CHECK(Describe(*empty.model) == "x / F(f)");
}

TEST_CASE("Queries answer past the end without failing") {
  auto a = Text("a"), b = Text("b"), c = Text("c"), stray = Text("stray");
  auto head = Text("Head", KRVx_ZOVElementKindHeader),
       foot = Text("foot", KRVx_ZOVElementKindFooter);
  // The array reads as "H(Head) a b F(foot) / c".
  auto model = Model::create({head, a, b, foot, c});
  CHECK(model->indexPathForItem(b.get()) == IndexPath::forItem(1, 0));
  CHECK(model->indexPathForItem(stray.get()) == std::nullopt);
  CHECK(model->sectionForHeader(head.get()) == 0);
  CHECK(model->sectionForFooter(foot.get()) == 0);
  CHECK(model->sectionForHeader(stray.get()) == platform::kNotFound);
  // The missing path (9, 0) is skipped, and the objects that remain keep the order in which their
  // paths were given.
  CHECK(model->itemsAtIndexPaths({IndexPath::forItem(0, 1), IndexPath::forItem(9, 0),
                                  IndexPath::forItem(0, 0)}) == std::vector<ObjectPtr>{c, a});
  CHECK(model->firstItemInSection(0) == a);
  CHECK(model->lastItemInSection(0) == b);
  // Section 4 does not exist, so the answer is null rather than a failure.
  CHECK(model->lastItemInSection(4) == nullptr);
  CHECK(model->itemsInSection(3).empty());
  CHECK(model->numberOfItemsInSection(2) == 0);
  CHECK(model->itemAtIndexPath(IndexPath::forItem(-1, 0)) == nullptr);
  CHECK(model->isValidIndexPath(IndexPath::forItem(5, 0)));  // the section's header and footer
  CHECK_FALSE(model->isValidIndexPath(IndexPath::forItem(1, 1)));
  CHECK_FALSE(model->hasHeaderInSection(1));
  CHECK(model->hasFooterInSection(0));
  CHECK_FALSE(model->hasItemInSection(7));
  // A missing section does not count as empty.
  CHECK_FALSE(model->isSectionEmptyAtSection(7));
  CHECK(model->modelObjectAtSection(2) == nullptr);
}

// A model delegate with settable answers that writes down what it hears.
class Listener : public VNTCollectionViewModelDelegate {
 public:
  // Only checkbox objects get the settable class. For any other object the empty answer leaves the
  // model to use its own cell class.
  std::optional<KRVx_VNTCellClass> cellClassForContentViewObject(
      CollectionView&, const ZOVContentViewObject& object) override {
    if (dynamic_cast<const KRVx_ZOVCheckboxContentViewObject*>(&object)) return checkboxCells;
    return std::nullopt;
  }
  void didConfigureCell(CollectionView&, platform::CollectionViewCell&,
                        const IndexPath& path) override {
    // "cell 0.1" means section 0, item 1, in the order Path writes.
    configured.push_back("cell " + Path(path));
  }
  void didConfigureSupplementaryView(CollectionView&, platform::CollectionReusableView&,
                                     const std::string& kind, const IndexPath& path) override {
    configured.push_back(kind + " " + Path(path));
  }
  // In each answer below, the empty optional lets the model's default decide, which is how the
  // tests switch the delegate back to silence.
  std::optional<bool> canEditItemAtIndexPath(CollectionView&, const IndexPath&) override {
    return canEdit;
  }
  std::optional<bool> canSelectItemDuringEditingAtIndexPath(CollectionView&,
                                                            const IndexPath&) override {
    return canSelect;
  }
  std::optional<bool> canMoveItemAtIndexPath(CollectionView&, const IndexPath&) override {
    return canMove;
  }
  std::optional<bool> canMoveItemAtIndexPathToIndexPath(CollectionView&, const IndexPath&,
                                                        const IndexPath&) override {
    return canMoveTo;
  }
  std::optional<bool> shouldExchangeItemDuringMoveAtIndexPath(CollectionView&, const IndexPath&,
                                                              const IndexPath&) override {
    return exchange;
  }
  std::optional<bool> canSwipeToDismissItemAtIndexPath(CollectionView&, const IndexPath&) override {
    return canSwipeItem;
  }
  std::optional<bool> canSwipeToDismissSection(CollectionView&, int64_t) override {
    return canSwipeSection;
  }
  // Each notification notes what the model then holds.
  void willMoveItemAtIndexPath(CollectionView&, const IndexPath& from,
                               const IndexPath& to) override {
    // The model is read through the weak pointer at the moment of the notification, so it must
    // have been set before the delegate is used.
    heard.push_back("will move " + Path(from) + " " + Path(to) + ": " + Describe(*model.lock()));
  }
  void willExchangeItemAtIndexPath(CollectionView&, const IndexPath& from,
                                   const IndexPath& to) override {
    heard.push_back("will exchange " + Path(from) + " " + Path(to) + ": " +
                    Describe(*model.lock()));
  }
  void didEndSwipeToDismissItemAtIndexPath(CollectionView&, const IndexPath& path) override {
    heard.push_back("swiped " + Path(path) + ": " + Describe(*model.lock()));
  }
  void didEndSwipeToDismissSection(CollectionView&, int64_t section) override {
    heard.push_back("swiped section " + std::to_string(section) + ": " + Describe(*model.lock()));
  }
  void collectionViewWillBeginEditing(CollectionView&) override { heard.push_back("will edit"); }
  void didCancelSwipeToDismissSection(CollectionView&, int64_t section) override {
    heard.push_back("cancelled section " + std::to_string(section));
  }

  static std::string Path(const IndexPath& path) {
    // Section comes first, the reverse of the argument order of IndexPath::forItem(item, section).
    return std::to_string(path.section) + "." + std::to_string(path.item);
  }

  // The model is held weakly so that the delegate does not keep it alive.
  std::weak_ptr<Model> model;
  std::optional<KRVx_VNTCellClass> checkboxCells;
  std::optional<bool> canEdit, canSelect, canMove, canMoveTo, exchange, canSwipeItem,
      canSwipeSection;
  // Cells and supplementary views configured, and notifications heard.
  std::vector<std::string> configured, heard;
};

TEST_CASE("Cells and headers are dequeued by cell class and content class") {
  auto box =
      KRVx_ZOVCheckboxContentViewObject::objectWithText(platform::TableCellText("box"), true, 1);
  // Section 0 has the header "Title" and items a, box and b. Section 1 has no header and holds c.
  ModelListFixture list({"Title", Text("a"), box, Text("b"), "", Text("c")});
  auto listener = std::make_shared<Listener>();
  listener->checkboxCells = ContentCellClass("BoxCell");
  list.model->setDelegate(listener);
  // Reloading after the delegate is set makes every cell dequeue again with the delegate's class.
  list.view->reloadData();
  list.view->layoutIfNeeded();

  const auto cellAt = [&](int64_t item, int64_t section) {
    return std::dynamic_pointer_cast<ContentCell>(
        list.view->cellForItemAtIndexPath(IndexPath::forItem(item, section)));
  };
  REQUIRE(cellAt(0, 0));
  REQUIRE(cellAt(1, 0));
  // The reuse identifier joins the cell class name and the content view class name, so one cell
  // class can serve several kinds of content.
  CHECK(cellAt(0, 0)->reuseIdentifier() == "ContentCell.KRVx_ZOVTextContentView");
  CHECK(cellAt(1, 0)->reuseIdentifier() == "BoxCell.KRVx_ZOVCheckboxContentView");
  CHECK(cellAt(1, 0)->object == box);
  // The kit view's switch for interactions while editing is on here and reaches the cell at
  // configuration.
  CHECK(cellAt(1, 0)->allowsInteractionsWhileEditing == true);
  auto header = std::dynamic_pointer_cast<ContentCell>(list.view->supplementaryViewForElementKind(
      platform::kCollectionElementKindSectionHeader, IndexPath::forItem(0, 0)));
  REQUIRE(header);
  // The header's identifier ends with the object's class name rather than a view class name.
  CHECK(header->reuseIdentifier() == "ContentCell.KRVx_ZOVSectionHeaderContentViewObject");
  CHECK(header->object == list.model->headerInSection(0));
  // Section 1 has no header, and no section a footer: no view stands for them.
  CHECK(list.view->supplementaryViewForElementKind(platform::kCollectionElementKindSectionHeader,
                                                   IndexPath::forItem(0, 1)) == nullptr);
  CHECK(list.view->supplementaryViewForElementKind(platform::kCollectionElementKindSectionFooter,
                                                   IndexPath::forItem(0, 0)) == nullptr);
  const auto configured = [&](const std::string& what) {
    return std::count(listener->configured.begin(), listener->configured.end(), what);
  };
  // Each configured view is reported to the delegate exactly once. 0.1 is the box and 1.0 is c.
  CHECK(configured("cell 0.1") == 1);
  CHECK(configured("cell 1.0") == 1);
  CHECK(configured(std::string(platform::kCollectionElementKindSectionHeader) + " 0.0") == 1);

  // Cells take the collection view's switch for interactions while editing.
  {
    list.view->setAllowsCellInteractionsWhileEditing(false);
    list.view->reloadData();
    list.view->layoutIfNeeded();
    REQUIRE(cellAt(0, 0));
    // After the switch is turned off and the view reloads, the cell receives false.
    CHECK(cellAt(0, 0)->allowsInteractionsWhileEditing == false);
  }

  // Without a delegate's class the kit's cell serves, under the same kind of identifier.
  auto plain = Model::create({Text("a")});
  list.view->setDataSource(plain);
  list.view->reloadData();
  list.view->layoutIfNeeded();
  auto cell = list.view->cellForItemAtIndexPath(IndexPath::forItem(0, 0));
  REQUIRE(cell);
  CHECK(cell->reuseIdentifier() == "KRVx_VNTCollectionViewCell.KRVx_ZOVTextContentView");
  CHECK(std::dynamic_pointer_cast<KRVx_VNTCollectionViewCell>(cell));
}

// A collection view delegate that owns info bars.
class BarOwner : public platform::CollectionViewDelegate, public VNTCollectionViewInfoBarDelegate {
 public:
  // Each bar handed over is recorded, so the test can check that the owner is called exactly once
  // per bar.
  void updateControllerWithInfoBar(KRVx_VNTCollectionViewInfoBar& bar) override {
    bars.push_back(&bar);
  }
  std::vector<KRVx_VNTCollectionViewInfoBar*> bars;
};

TEST_CASE("Info bars are handed to the collection view's delegate") {
  ModelListFixture list({Text("a")});
  for (const char* kind :
       {KRVx_kVNTCollectionInfoBarKindHeader, KRVx_kVNTCollectionInfoBarKindFooter}) {
    // The kind also serves as the reuse identifier.
    list.view->registerSupplementaryViewClass(
        kind, kind, [] { return KRVx_VNTCollectionViewInfoBar::create(platform::Rect()); });
  }
  auto owner = std::make_shared<BarOwner>();
  list.view->setDelegate(owner);
  auto listener = std::make_shared<Listener>();
  list.model->setDelegate(listener);
  // The model is asked directly, which dequeues a bar and reports it to the model's delegate as
  // configured.
  auto view = list.model->viewForSupplementaryElementOfKind(
      *list.view, KRVx_kVNTCollectionInfoBarKindFooter, IndexPath::forItem(0, 0));
  auto bar = std::dynamic_pointer_cast<KRVx_VNTCollectionViewInfoBar>(view);
  REQUIRE(bar);
  CHECK(bar->kind() == KRVx_kVNTCollectionInfoBarKindFooter);
  // Because the collection view's delegate takes info bars, it becomes the bar's delegate and
  // receives the bar.
  CHECK(bar->delegate() == owner);
  CHECK(owner->bars == std::vector{bar.get()});
  CHECK(listener->configured ==
        std::vector<std::string>{std::string(KRVx_kVNTCollectionInfoBarKindFooter) + " 0.0"});

  // A delegate that takes no info bars gets none.
  auto other = std::make_shared<platform::CollectionViewDelegate>();
  list.view->setDelegate(other);
  bar = std::dynamic_pointer_cast<KRVx_VNTCollectionViewInfoBar>(
      list.model->viewForSupplementaryElementOfKind(
          *list.view, KRVx_kVNTCollectionInfoBarKindHeader, IndexPath::forItem(0, 0)));
  REQUIRE(bar);
  CHECK(bar->delegate() == nullptr);
  CHECK(owner->bars.size() == 1);
}

TEST_CASE("Editing answers follow the collection view's switches, then the delegate") {
  ModelListFixture list({Text("a"), Text("b")});
  auto listener = std::make_shared<Listener>();
  list.model->setDelegate(listener);
  auto& model = *list.model;
  auto& view = *list.view;
  const IndexPath first = IndexPath::forItem(0, 0), second = IndexPath::forItem(1, 0);
  // The answers come in a fixed order: edit, select, move, move to the second item, swipe.
  const auto answers = [&] {
    return std::vector<bool>{*model.canEditItemAtIndexPath(view, first),
                             *model.canSelectItemDuringEditingAtIndexPath(view, first),
                             *model.canMoveItemAtIndexPath(view, first),
                             *model.canMoveItemAtIndexPathToIndexPath(view, first, second),
                             *model.canSwipeToDismissItemAtIndexPath(view, first)};
  };
  using Answers = std::vector<bool>;

  // Editing not allowed: NO whatever the delegate says.
  listener->canEdit = listener->canSelect = listener->canMove = listener->canSwipeItem = true;
  // Editing is off, so every answer is false even though the delegate says yes.
  CHECK(answers() == Answers{false, false, false, false, false});
  CHECK_FALSE(model.canSelectItemDuringEditingAtIndexPath(first));

  view.setAllowsEditing(true);
  listener->canEdit = listener->canSelect = listener->canMove = listener->canSwipeItem =
      std::nullopt;
  // Moving needs reordering too, whatever the delegate says.
  listener->canMove = true;
  // With editing on and the delegate silent apart from canMove, edit, select and swipe default to
  // true. Move and move-to stay false because reordering is off.
  CHECK(answers() == Answers{true, true, false, false, true});
  CHECK(model.canSelectItemDuringEditingAtIndexPath(first));
  CHECK_FALSE(model.canMoveItemAtIndexPath(first));

  struct Case {
    const char* name;
    std::function<void()> set;
    Answers expected;
  };
  // Each refusal spreads down the chain: refusing edit refuses everything, and refusing select
  // also refuses swipe.
  const Case cases[] = {
      {"the delegate refuses editing", [&] { listener->canEdit = false; },
       Answers{false, false, false, false, false}},
      {"the delegate refuses selection", [&] { listener->canSelect = false; },
       Answers{true, false, false, false, false}},
      {"the delegate refuses swiping", [&] { listener->canSwipeItem = false; },
       Answers{true, true, false, false, false}},
  };
  for (const auto& c : cases) {
    CAPTURE(c.name);
    // Every case resets the delegate to silence first, so only its own refusal applies.
    listener->canEdit = listener->canSelect = listener->canSwipeItem = std::nullopt;
    c.set();
    CHECK(answers() == c.expected);
  }
  listener->canEdit = listener->canSelect = listener->canSwipeItem = std::nullopt;

  // Exchanging is the delegate's choice alone; moving is the default.
  CHECK_FALSE(*model.shouldExchangeItemDuringMoveAtIndexPath(view, first, second));
  listener->exchange = true;
  CHECK(*model.shouldExchangeItemDuringMoveAtIndexPath(view, first, second));

  {
    view.setAllowsReordering(true);
    listener->canMove = std::nullopt;
    // With reordering on, every answer is true.
    CHECK(answers() == Answers{true, true, true, true, true});
    CHECK(model.canMoveItemAtIndexPath(first));
    listener->canMoveTo = false;
    CHECK_FALSE(*model.canMoveItemAtIndexPathToIndexPath(view, first, second));
    listener->canMoveTo = std::nullopt;
    // A refused single-path move also refuses any move that starts from that path.
    listener->canMove = false;
    CHECK_FALSE(*model.canMoveItemAtIndexPathToIndexPath(view, first, second));
  }

  // Sections: the switch first, then the delegate.
  listener->canSwipeSection = true;
  // The section switch is still off, so the delegate's yes does not count.
  CHECK_FALSE(*model.canSwipeToDismissSection(view, 0));
  {
    view.setAllowsSwipeToDismissSection(true);
    listener->canSwipeSection = std::nullopt;
    CHECK(*model.canSwipeToDismissSection(view, 0));
    listener->canSwipeSection = false;
    CHECK_FALSE(*model.canSwipeToDismissSection(view, 0));
  }

  // A platform collection view has no switches on.
  auto platformView = platform::CollectionView::create(
      {0, 0, 320, 480}, std::make_shared<platform::CollectionViewFlowLayout>());
  CHECK_FALSE(*model.canEditItemAtIndexPath(*platformView, first));
  CHECK_FALSE(*model.canSwipeToDismissSection(*platformView, 0));
}

TEST_CASE("Moves, exchanges and swipe removals change the model before the delegate hears") {
  auto a = Text("a"), b = Text("b"), c = Text("c");
  ModelListFixture list({a, b, "", c});
  auto listener = std::make_shared<Listener>();
  listener->model = list.model;
  list.model->setDelegate(listener);
  auto& model = *list.model;
  auto& view = *list.view;

  // The editing controller moves and exchanges inside the model's batch.
  model.performBatchUpdates(
      [&] {
        // Called inside a batch, as the editing controller does. Item 0.0 moves to 0.1, and the
        // delegate already sees "b a / c".
        model.willMoveItemAtIndexPath(view, IndexPath::forItem(0, 0), IndexPath::forItem(1, 0));
      },
      view);
  CHECK(list.lastBatch() == std::vector<std::string>{"delete 0.0", "insert 0.1"});
  list.settle();
  model.performBatchUpdates(
      [&] {
        // forItem(0, 1) is section 1, item 0, so b and c trade places and the batch reloads both
        // paths.
        model.willExchangeItemAtIndexPath(view, IndexPath::forItem(0, 0), IndexPath::forItem(0, 1));
      },
      view);
  CHECK(list.lastBatch() == std::vector<std::string>{"reload 0.0", "reload 1.0"});
  list.settle();
  list.checkCellsMatchModel();
  CHECK(listener->heard ==
        std::vector<std::string>{"will move 0.0 0.1: b a / c", "will exchange 0.0 1.0: c a / b"});

  // A swiped item leaves in its own batch; the delegate hears when the batch has completed.
  listener->heard.clear();
  // c is the only item of section 1, which has no header, so the swipe deletes the whole section.
  model.didEndSwipeToDismissItemAtIndexPath(view, IndexPath::forItem(0, 1));
  CHECK(list.lastBatch() == std::vector<std::string>{"delete 1"});
  // The delegate is not told until the batch completes during settle.
  CHECK(listener->heard.empty());
  list.settle();
  CHECK(listener->heard == std::vector<std::string>{"swiped 1.0: c a"});
  list.checkCellsMatchModel();

  // Section 0 is the last one left, so the model ends up empty.
  model.didEndSwipeToDismissSection(view, 0);
  CHECK(list.lastBatch() == std::vector<std::string>{"delete 0"});
  list.settle();
  CHECK(listener->heard.back() == "swiped section 0: ");
  CHECK(model.isEmpty());

  // The rest is only passed on.
  model.collectionViewWillBeginEditing(view);
  model.didCancelSwipeToDismissSection(view, 3);
  CHECK(listener->heard.back() == "cancelled section 3");
  CHECK(listener->heard[listener->heard.size() - 2] == "will edit");
}

}  // namespace
