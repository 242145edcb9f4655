/*
 * Checks through doctest how a callout picks its rank, how it answers as a tile feature, when a
 * dependent callout shows, and how images and layouts are cached. Each test makes its callouts on
 * a shared TestImageSource, whose visibility, rendered flag and request counters the tests set and
 * read. MakeCallout always passes a RankedModel, whose rank may be empty, and a null strategy.
 */
#include "labels/krv_callout.h"

#include <doctest/doctest.h>

#include "labels/callout_strategy.h"
#include "labels/callout_test_support.h"
#include "model/style_table_ids.h"

namespace {

using callout_test::RankedModel;
using callout_test::TestImageSource;

std::shared_ptr<KRVCallout> MakeCallout(const std::shared_ptr<TestImageSource>& source,
                                        std::optional<int16_t> rank = std::nullopt,
                                        const std::shared_ptr<KRVCallout>& dependent = nullptr) {
  return std::make_shared<KRVCallout>(source, nullptr, std::make_shared<RankedModel>(rank),
                                      dependent);
}

TEST_CASE("A callout's rank: below the callout it depends on, else the model's, else 32766") {
  const auto source = std::make_shared<TestImageSource>();
  const auto ranked = MakeCallout(source, 120);
  CHECK(ranked->rank() == 120);
  CHECK(MakeCallout(source)->rank() == KRVx_kCalloutModelRankNormalPriority);
  // A null model falls back to the normal priority, 32766.
  CHECK(std::make_shared<KRVCallout>(source, nullptr, nullptr)->rank() == 32766);
  // The dependent's rank wins over the model's 5: 120 less one is 119.
  CHECK(MakeCallout(source, 5, ranked)->rank() == 119);
}

TEST_CASE("A dependent callout ranks one below the one it depends on, never wrapping past -32768") {
  const auto source = std::make_shared<TestImageSource>();
  // A leader, the callout that depends on it, and one that depends on that one in turn.
  struct Case {
    int16_t leader;
    int16_t follower;
    int16_t second_follower;
  };
  // Each row is a leader rank, then the ranks one and two steps below it. -32767 steps down to
  // -32768, and -32768 stays there because the rank is clamped rather than wrapped.
  for (const Case c : {Case{32767, 32766, 32765}, Case{0, -1, -2}, Case{-32767, -32768, -32768},
                       Case{-32768, -32768, -32768}}) {
    CAPTURE(c.leader);
    const auto leader = MakeCallout(source, c.leader);
    const auto follower = MakeCallout(source, 5, leader);
    CHECK(follower->rank() == c.follower);
    CHECK(MakeCallout(source, 5, follower)->rank() == c.second_follower);
  }
}

TEST_CASE("A callout answers as a clickable tile feature of type 50") {
  const auto callout = MakeCallout(std::make_shared<TestImageSource>());
  CHECK(callout->type() == 50);
  CHECK(callout->isClickable());
  CHECK(callout->stylingID() == KRVx_kStyleTable_InvalidStylingID);
  CHECK(callout->renderOpInfo().zGrade() == 0);
  CHECK_FALSE(callout->shouldShowAfterHalfZoom());
  CHECK_FALSE(callout->shouldHideLabelWhenTilted());
  CHECK(callout->canFlip());
}

TEST_CASE("A dependent callout shows only after the one it depends on appeared") {
  const auto source = std::make_shared<TestImageSource>();
  auto leader = MakeCallout(source, 10);
  const auto follower = MakeCallout(source, 10, leader);
  // Source visible, but the leader has not yet appeared.
  CHECK_FALSE(follower->isVisible());
  leader->setCalloutAppearedInLabelingPass(true);
  CHECK(follower->isVisible());
  // Both callouts share the source, so hiding it hides the follower even after the leader
  // appeared.
  source->visible = false;
  CHECK_FALSE(follower->isVisible());
  source->visible = true;

  SUBCASE("held weakly: once released there is nothing to follow") {
    // The follower holds the leader only weakly, so dropping this last strong reference expires
    // it.
    leader.reset();
    CHECK(follower->dependentCallout() == nullptr);
    CHECK_FALSE(follower->isVisible());
  }
}

TEST_CASE("Images and layouts are cached per position and size until the content changes") {
  // The widths 40 and 24 checked below are the normal and small image widths this source draws.
  const auto source = std::make_shared<TestImageSource>(40, 30, 24, 18);
  const auto callout = MakeCallout(source);
  const auto ask_all = [&] {
    for (int arrow = 0; arrow < 6; ++arrow) {
      for (bool small : {false, true}) {
        const auto image = callout->rendererImageDataWithArrowPosition(arrow, small);
        REQUIRE(image);
        CHECK(image->GetWidth() == (small ? 24 : 40));
        CHECK(callout->layoutForArrowPosition(arrow, small).imageWidth == (small ? 24u : 40u));
        CHECK(callout->isImageValidForPosition(arrow, small));
      }
    }
  };
  // Nothing has been fetched yet, so no image counts as valid.
  CHECK_FALSE(callout->isImageValidForPosition(0, false));
  ask_all();
  ask_all();
  // Six positions times two sizes makes 12 requests of each kind; the second round is served
  // entirely from the caches.
  CHECK(source->image_requests == 12);
  CHECK(source->layout_requests == 12);

  // Another callout of the same source keeps caches of its own.
  const auto other = MakeCallout(source);
  // The same position was already fetched through the first callout, yet this one reports nothing
  // cached.
  CHECK_FALSE(other->isImageValidForPosition(1, true));

  source->rendered = false;
  // Clearing rendered makes the next call drop both caches, so even a fetched position reads as
  // not valid.
  CHECK_FALSE(callout->isImageValidForPosition(3, false));
  source->rendered = true;
  ask_all();
  // All 12 entries are fetched again, bringing each counter from 12 to 24.
  CHECK(source->image_requests == 24);
  CHECK(source->layout_requests == 24);

  // Six arrow positions are valid, 0 to 5, so 6 and -1 are out of range and give a null image and
  // an empty layout.
  CHECK(callout->rendererImageDataWithArrowPosition(6, false) == nullptr);
  CHECK_FALSE(callout->layoutForArrowPosition(-1, false).present());
}

}  // namespace
