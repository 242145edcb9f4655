// The kit list's cost over the platform's: a full layout of 1,000 text items in card sections by
// the kit flow layout (sized by the kit list controller) against the same items laid out by the
// platform flow layout (sized by a plain delegate from the same content classes), and a frame
// of the list scrolled to a new place (layout, cells filled, drawn into a bitmap) against the
// same frame with cells that show no content, all timed in the same run.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "platform/animation/layer_renderer.h"
#include "platform/foundation/device.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/time_source.h"
#include "platform/graphics/bitmap_context.h"
#include "platform/ui/collection_view_flow_layout.h"
#include "platform/ui/window.h"
#include "uikit/collection_view_flow_layout.h"
#include "uikit/section_header_content_view.h"
#include "uikit/text_content_view_object.h"
#include "uikit/vnt_collection_view_cell.h"
#include "uikit/vnt_collection_view_controller.h"
#include "uikit/vnt_collection_view_model.h"

namespace {

constexpr int kSections = 50;
constexpr int kItemsPerSection = 20;
constexpr int kRuns = 41;
constexpr double kWidth = 320;
constexpr double kHeight = 568;

// The same rows without content: objects standing for real ones, as tall as their twins,
// shown by views that draw nothing, so the cells keep their places, backgrounds and dividers.
class BlankObject : public KRVx_ZOVBaseContentViewObject {
 public:
  explicit BlankObject(std::shared_ptr<ZOVContentViewObject> twin) : twin_(std::move(twin)) {
    setElementKind(KRVx_ZOVElementKindOfObject(*twin_));
  }
  const KRVx_ZOVContentViewClass& contentViewClass() const override;
  const ZOVContentViewObject& twin() const { return *twin_; }

 private:
  std::shared_ptr<ZOVContentViewObject> twin_;
};

class BlankClass : public KRVx_ZOVContentViewClass {
 public:
  std::string className() const override { return "BlankContentView"; }
  std::shared_ptr<platform::View> makeView(const platform::Rect& frame) const override {
    return platform::View::make<KRVx_ZOVBaseContentView>(frame);
  }
  std::optional<double> heightForObject(const ZOVContentViewObject& object,
                                        double width) const override {
    return KRVx_ZOVHeightForObject(static_cast<const BlankObject&>(object).twin(), width);
  }
};

const KRVx_ZOVContentViewClass& BlankObject::contentViewClass() const {
  static const BlankClass* blank = new BlankClass();
  return *blank;
}

// Titled sections of text items; blank ones show no content at the same sizes.
KRVx_VNTSectionedArray TextItems(bool blank) {
  KRVx_VNTSectionedArray array;
  const auto add = [&](std::shared_ptr<ZOVContentViewObject> object) {
    if (blank) object = std::make_shared<BlankObject>(std::move(object));
    array.emplace_back(std::move(object));
  };
  for (int s = 0; s < kSections; ++s) {
    add(KRVx_ZOVTextContentViewObject::objectWithTitle<KRVx_ZOVSectionHeaderContentViewObject>(
        "Section " + std::to_string(s)));
    for (int i = 0; i < kItemsPerSection; ++i) {
      add(KRVx_ZOVTextContentViewObject::objectWithTitle(
          "Item " + std::to_string(s * kItemsPerSection + i), "Detail of the item"));
    }
  }
  return array;
}

// The platform's flow layout over the same model, sized the plain way: every element as wide as
// a card and as tall as its content class says, the same section insets as the cards'.
class PlainSizes : public platform::CollectionViewDelegate {
 public:
  explicit PlainSizes(std::shared_ptr<KRVx_VNTCollectionViewModel> model)
      : model_(std::move(model)) {}

  std::optional<platform::Size> sizeForItemAtIndexPath(platform::CollectionView&,
                                                       platform::CollectionViewLayout&,
                                                       const platform::IndexPath& path) override {
    return platform::Size{kWidth - 16,
                          KRVx_ZOVHeightForObject(*model_->itemAtIndexPath(path), kWidth - 16)};
  }
  std::optional<platform::EdgeInsets> insetForSectionAtIndex(platform::CollectionView&,
                                                             platform::CollectionViewLayout&,
                                                             int64_t section) override {
    return platform::EdgeInsets{section == 0 ? 8.0 : 4.0, 8, section == kSections - 1 ? 8.0 : 4.0,
                                8};
  }
  std::optional<double> minimumLineSpacingForSectionAtIndex(platform::CollectionView&,
                                                            platform::CollectionViewLayout&,
                                                            int64_t) override {
    return 0.0;
  }
  std::optional<platform::Size> referenceSizeForHeaderInSection(platform::CollectionView&,
                                                                platform::CollectionViewLayout&,
                                                                int64_t section) override {
    return platform::Size{kWidth - 16,
                          KRVx_ZOVHeightForObject(*model_->headerInSection(section), kWidth - 16)};
  }

 private:
  std::shared_ptr<KRVx_VNTCollectionViewModel> model_;
};

double FullLayoutMs(platform::CollectionViewLayout& layout, size_t* elements) {
  return bench::MedianMilliseconds(
      kRuns, [&] { layout.invalidateLayout(); },
      [&] {
        layout.prepareLayout();
        const auto size = layout.collectionViewContentSize();
        *elements =
            layout.layoutAttributesForElementsInRect({0, 0, size.width, size.height}).size();
      });
}

// A list on screen in its own window, scrolled back and forth between two far places so that
// every frame lays out, fills and draws a new set of cells.
struct ScreenList {
  explicit ScreenList(const KRVx_VNTSectionedArray& items)
      : window(platform::Window::create({0, 0, kWidth, kHeight})),
        controller(KRVx_VNTCollectionViewController::create()),
        model(KRVx_VNTCollectionViewModel::create(items)) {
    window->setHidden(false);
    controller->setModel(model);
    controller->collectionView()->styleController()->setCellStyle(2);
    controller->view()->setFrame(window->bounds());
    window->addSubview(controller->view());
    controller->collectionView()->reloadData();
    window->layoutIfNeeded();
  }

  double frameMs() {
    auto context =
        platform::BitmapContext::createRGB(static_cast<int>(kWidth), static_cast<int>(kHeight));
    const auto list = controller->collectionView();
    int frame = 0;
    return bench::MedianMilliseconds(
        kRuns, [] {},
        [&] {
          const double y = (++frame % 2) ? 6000 : 12000;
          list->setContentOffset({0, y});
          window->layoutIfNeeded();
          context->clearRect({0, 0, kWidth, kHeight});
          platform::LayerRenderer().renderInContext(*window->layer(), *context);
        });
  }

  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVx_VNTCollectionViewController> controller;
  std::shared_ptr<KRVx_VNTCollectionViewModel> model;
};

}  // namespace

int main() {
  platform::ScreenScaleScope scale(2.0);
  platform::ManualTimeScope time(1'700'000'000.0, 100.0);
  const auto items = TextItems(false);

  // Layout: the kit list controller's own collection view and kit flow layout.
  auto controller = KRVx_VNTCollectionViewController::create();
  auto model = KRVx_VNTCollectionViewModel::create(items);
  controller->setModel(model);
  const auto kitList = controller->collectionView();
  kitList->setFrame({0, 0, kWidth, kHeight});
  kitList->styleController()->setCellStyle(2);
  kitList->reloadData();
  kitList->layoutIfNeeded();
  size_t kitElements = 0;
  const double kitLayoutMs = FullLayoutMs(*kitList->collectionViewLayout(), &kitElements);

  // The same items by the platform's flow layout.
  auto plainLayout = std::make_shared<platform::CollectionViewFlowLayout>();
  auto plainList = platform::CollectionView::create({0, 0, kWidth, kHeight}, plainLayout);
  // A model of its own: a model answers the kit's questions about the list it last served.
  auto plainModel = KRVx_VNTCollectionViewModel::create(items);
  auto plainSizes = std::make_shared<PlainSizes>(plainModel);
  plainList->setDataSource(plainModel);
  plainList->setDelegate(plainSizes);
  plainList->reloadData();
  plainList->layoutIfNeeded();
  size_t plainElements = 0;
  const double plainLayoutMs = FullLayoutMs(*plainLayout, &plainElements);

  // Frames: kit cells with their content against the same cells showing none.
  ScreenList full(items);
  const double fullFrameMs = full.frameMs();
  ScreenList empty(TextItems(true));
  const double emptyFrameMs = empty.frameMs();
  const size_t cells = full.controller->collectionView()->visibleCells().size();
  if (empty.controller->collectionView()->visibleCells().size() != cells) {
    std::fprintf(stderr, "the blank frame shows other cells than the full one\n");
    return 1;
  }

  std::printf(
      "collection_view_bench: %d text items in %d card sections, %zu kit elements "
      "(%zu plain), %zu cells in a %gx%g frame at scale 2\n",
      kSections * kItemsPerSection, kSections, kitElements, plainElements, cells, kWidth, kHeight);
  std::printf("  full layout, platform flow layout (baseline)  median %8.3f ms\n", plainLayoutMs);
  std::printf("  full layout, kit flow layout and controller  median %8.3f ms\n", kitLayoutMs);
  std::printf("  ratio kit / platform layout                  %.2fx (target <= 3x)\n",
              kitLayoutMs / plainLayoutMs);
  std::printf("  scrolled frame, cells without content         median %8.3f ms\n", emptyFrameMs);
  std::printf("  scrolled frame, cells with content           median %8.3f ms\n", fullFrameMs);
  std::printf("  ratio with / without content                 %.2fx (target <= 2x)\n",
              fullFrameMs / emptyFrameMs);
  return kitElements > 0 && cells > 0 ? 0 : 1;
}
