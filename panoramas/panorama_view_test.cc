// The public panorama view over the service graph and the local BRAID server: moves and their
// stale answers, the rendering callbacks, tiles, markers and the report-a-problem page.

#include "panoramas/panorama_view.h"

#include <doctest/doctest.h>

#include <memory>
#include <string>
#include <vector>

#include "overlays/marker.h"
#include "panoramas/panorama_test_fixture.h"
#include "platform/animation/display_link.h"
#include "platform/animation/layer_animator.h"
#include "platform/animation/transaction.h"
#include "platform/ui/window.h"
#include "proto/messages/user_events.pb.h"
#include "services/braid_user_event_log.h"
#include "services/services.h"

namespace {

using krvcore::kerbline::CameraPosition;

// Turns each callback into a line of text appended to log, in the order heard, so cases can
// compare exact sequences. Marker taps are kept in tappedMarker instead, and camera moves and
// plain taps are not overridden.
class RecordingPanoramaDelegate : public KRVPanoramaViewDelegate {
 public:
  void panoramaViewWillMoveToPanoramaID(KRVPanoramaView&, const std::string& id) override {
    log.push_back("will move " + id);
  }
  void panoramaViewDidMoveToPanorama(KRVPanoramaView&, std::shared_ptr<KRVPanorama> p) override {
    // A null panorama logs "moved nil", which the case that clears the view expects as its only
    // line.
    log.push_back("moved " + (p ? p->panoramaID() : std::string("nil")));
  }
  void panoramaViewDidMoveToPanoramaNearCoordinate(KRVPanoramaView&, std::shared_ptr<KRVPanorama> p,
                                                   KRVCoordinate c) override {
    // std::to_string prints six decimals, so kNearA's latitude 10.00001 becomes "10.000010", the
    // text the cases match.
    log.push_back("near " + p->panoramaID() + " " + std::to_string(c.latitude));
  }
  void panoramaViewErrorOnMoveNearCoordinate(KRVPanoramaView&, const platform::Error&,
                                             KRVCoordinate) override {
    log.push_back("near failed");
  }
  void panoramaViewErrorOnMoveToPanoramaID(KRVPanoramaView&, const platform::Error&,
                                           const std::string& id) override {
    log.push_back("id failed " + id);
  }
  void panoramaViewDidTapMarker(KRVPanoramaView&, std::shared_ptr<KRVMarker> marker) override {
    tappedMarker = marker;
  }
  void panoramaViewDidStartRendering(KRVPanoramaView&) override { log.push_back("start"); }
  void panoramaViewDidFinishRendering(KRVPanoramaView&) override { log.push_back("finish"); }

  // Linear search for an exact line. The position does not matter, so it fits lines whose order is
  // not fixed.
  bool Heard(const std::string& line) const {
    for (const auto& l : log) {
      if (l == line) return true;
    }
    return false;
  }
  std::vector<std::string> log;
  std::shared_ptr<KRVMarker> tappedMarker;
};

struct PanoramaViewFixture : panoramas_test::PanoramaFixture {
  std::shared_ptr<platform::Window> window = platform::Window::create({0, 0, 400, 300});
  std::shared_ptr<RecordingPanoramaDelegate> delegate =
      std::make_shared<RecordingPanoramaDelegate>();
  std::shared_ptr<KRVPanoramaView> view;

  // The window is shown once, before any view is added by Make.
  PanoramaViewFixture() { window->makeKeyAndVisible(); }
  // Removes the view, then flushes and drains the main run loop, so work the view queued does not
  // spill into the next case.
  ~PanoramaViewFixture() {
    if (view) view->removeFromSuperview();
    platform::Transaction::flush();
    platform::RunLoop::main()->runUntilIdle();
  }
  // The delegate is set before the view joins the window, so callbacks raised by being added and
  // by the flush are recorded.
  void Make(std::shared_ptr<KRVPanoramaView> made) {
    view = std::move(made);
    view->setDelegate(delegate);
    window->addSubview(view);
    platform::Transaction::flush();
  }
  // One simulated frame: the manual clock moves 16 ms, then the transaction, layer animator, run
  // loop and the view's display link (when it has one) each get a turn, with the run loop drained
  // again at the end.
  void Frame() {
    time.advanceMillis(16);
    platform::Transaction::flush();
    platform::LayerAnimator::shared().tick();
    platform::RunLoop::main()->runUntilIdle();
    auto link = view->panoramaView()->displayLink();
    if (link && link->displayLink()) link->displayLink()->tick();
    platform::RunLoop::main()->runUntilIdle();
  }
  // Frames until the condition holds (bounded; the server answers on its own threads). When it
  // does not hold, what the view told goes into the test's messages.
  bool FramesUntil(const std::function<bool()>& condition) {
    // Bounded at 400 rounds, each one frame plus up to 0.05 s of waiting on the run loop, so a
    // condition that never holds gives up after about 20 s of real waiting.
    for (int i = 0; i < 400; ++i) {
      if (condition()) return true;
      Frame();
      platform::RunLoop::main()->runUntil(condition, 0.05);
    }
    // One last check, because the final round's frame may have made the condition true.
    if (condition()) return true;
    for (const auto& line : delegate->log) MESSAGE("the view told: " << line);
    MESSAGE("loading tiles: " << view->isLoadingTiles());
    return false;
  }
  // Counts only requests that carry a latitude. The identifier case expects zero of these, so a
  // move by identifier never adds to this count.
  size_t SearchesSent() const {
    size_t n = 0;
    for (const auto& r : panoramas.requests()) n += r.latitudeE6.has_value() ? 1 : 0;
    return n;
  }
};

// The two points differ only by 0.00008 in latitude; the cases below expect the fixture's server
// to answer them with pano-a and pano-b.
constexpr KRVCoordinate kNearA{10.00001, 20};
constexpr KRVCoordinate kNearB{10.00009, 20};

TEST_CASE_FIXTURE(PanoramaViewFixture, "a move near a coordinate shows the panorama, then rendering runs its course") {
  Make(KRVPanoramaView::create({0, 0, 400, 300}));
  view->moveNearCoordinate(kNearA);
  REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
  // The expected order: the panorama property changes, then the near-coordinate callback, then
  // rendering starts and finishes.
  CHECK(delegate->log == std::vector<std::string>{"moved pano-a", "near pano-a 10.000010",
                                                  "start", "finish"});
  CHECK(view->panorama()->panoramaID() == "pano-a");
  CHECK_FALSE(view->copyright()->isHidden());
  CHECK(view->loadingIndicator() == nullptr);
  CHECK(view->panoramaView()->isTileLoadedAtZoomLevel(0, 0, 0));
  // The drawn frame shows the tile, not the background.
  auto frame = view->panoramaView()->drawable()->lastPresentedFrame();
  REQUIRE(frame);
  // Samples the pixel at the centre of the last presented frame. A drawn tile makes it differ from
  // the grey background value below.
  const uint32_t centre = frame->rgbaAt(frame->width() / 2, frame->height() / 2);
  const uint32_t grey = 0x595959ff;
  CHECK(centre != grey);
}

TEST_CASE_FIXTURE(PanoramaViewFixture, "only the answer to the latest move counts") {
  // Both searches are sent back to back. Only B's answer may reach the delegate and become the
  // panorama.
  SUBCASE("two searches in a row") {
    Make(KRVPanoramaView::create({0, 0, 400, 300}));
    view->moveNearCoordinate(kNearA);
    view->moveNearCoordinate(kNearB);
    REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
    CHECK_FALSE(delegate->Heard("near pano-a 10.000010"));
    CHECK(delegate->Heard("near pano-b 10.000090"));
    CHECK(view->panorama()->panoramaID() == "pano-b");
  }
  // The view built with a coordinate has not yet searched. Asking for an identifier in the same
  // turn means no search request is sent, and the first callback is already pano-b.
  SUBCASE("an identifier asked in the same turn as the deferred search") {
    Make(KRVPanoramaView::panoramaWithFrame({0, 0, 400, 300}, kNearA));
    view->moveToPanoramaID("pano-b");
    REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
    CHECK(SearchesSent() == 0);
    CHECK(delegate->log.front() == "moved pano-b");
  }
  SUBCASE("the deferred search runs when nothing else was asked") {
    Make(KRVPanoramaView::panoramaWithFrame({0, 0, 400, 300}, kNearA));
    REQUIRE(FramesUntil([&] { return delegate->Heard("near pano-a 10.000010"); }));
  }
  // A failed identifier is reported with that identifier, and the panorama already shown stays.
  SUBCASE("an unknown identifier fails and the view keeps what it shows") {
    Make(KRVPanoramaView::create({0, 0, 400, 300}));
    view->moveToPanoramaID("pano-a");
    REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
    view->moveToPanoramaID("nowhere");
    REQUIRE(FramesUntil([&] { return delegate->Heard("id failed nowhere"); }));
    CHECK(view->panorama()->panoramaID() == "pano-a");
  }
}

// Clearing is reported at once: the log is checked without any frames.
TEST_CASE_FIXTURE(PanoramaViewFixture, "setting no panorama clears the view") {
  Make(KRVPanoramaView::create({0, 0, 400, 300}));
  view->setPanorama(nullptr);
  CHECK(delegate->log == std::vector<std::string>{"moved nil"});
  CHECK(view->copyright()->isHidden());
  CHECK(view->panoramaView()->currentScene() == nullptr);
  CHECK(view->loadingIndicator() == nullptr);
  // The move runs on another thread; its exception is caught there and rethrown here after join,
  // so the CHECK sees it on the test's own thread.
  CHECK_THROWS_WITH_AS(
      [&] {
        std::exception_ptr failure;
        std::thread([&] {
          try {
            view->moveToPanoramaID("pano-a");
          } catch (...) {
            failure = std::current_exception();
          }
        }).join();
        if (failure) std::rethrow_exception(failure);
      }(),
      "The API method must be called from the main thread", platform::Exception);
}

TEST_CASE_FIXTURE(PanoramaViewFixture, "tiles that fail or come back empty still let rendering finish") {
  Make(KRVPanoramaView::create({0, 0, 400, 300}));
  // With the server replying without tiles, the move still completes and rendering still reaches
  // "finish", but no tile is marked loaded.
  panoramas.setReplyKind(braid_server::PanoramaReplyKind::NoTile);
  view->moveToPanoramaID("pano-a");
  REQUIRE(FramesUntil([&] { return delegate->Heard("moved pano-a"); }));
  REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
  CHECK_FALSE(view->panoramaView()->isTileLoadedAtZoomLevel(0, 0, 0));
}

TEST_CASE_FIXTURE(PanoramaViewFixture, "a move whose record cannot be fetched is undone") {
  Make(KRVPanoramaView::create({0, 0, 400, 300}));
  view->moveToPanoramaID("pano-a");
  REQUIRE(FramesUntil([&] { return delegate->Heard("finish"); }));
  auto gl = view->panoramaView();
  // A scene change to an unknown identifier is announced through the will-move callback. Once its
  // record fails, lastScene goes back to null, the transition status to 0 and the identifier to
  // pano-a.
  gl->startSceneChange("nowhere", kKRVKerblineInteractionLinkTap);
  CHECK(delegate->Heard("will move nowhere"));
  REQUIRE(FramesUntil([&] { return gl->lastScene() == nullptr; }));
  CHECK(gl->transitionStatus() == 0);
  CHECK(gl->panoramaID() == "pano-a");
  // Navigation goes on: the next move reaches its panorama.
  gl->startSceneChange("pano-b", kKRVKerblineInteractionLinkTap);
  REQUIRE(FramesUntil([&] { return gl->panoramaID() == "pano-b" && !gl->lastScene(); }));
  CHECK(view->panorama()->panoramaID() == "pano-b");
}

TEST_CASE_FIXTURE(PanoramaViewFixture, "markers of this view are shown, others left alone") {
  Make(KRVPanoramaView::create({0, 0, 400, 300}));
  auto log = KRVServices::sharedServicesSync()->eventLog();
  // Closes the event windows that earlier cases of this process opened.
  auto closeEventWindows = [&] {
    platform::RunLoop::main()->runUntilIdle();
    time.advanceSeconds(2.01);
    platform::RunLoop::main()->runUntilIdle();
  };
  // The counts of the latest window of a code, and how many windows it had.
  auto counted = [&](const std::string& code) {
    // Returns the data of the latest event with that status code, together with how many such
    // events are pending.
    std::pair<std::string, int> latest{"", 0};
    for (const auto& event : log->pendingEvent()) {
      if (event->status() == code) latest = {event->data_p(), latest.second + 1};
    }
    return latest;
  };
  closeEventWindows();
  // The count before this case's own marker work, so the later wait looks for exactly one new
  // window.
  const int removalWindows = counted("pmr").second;
  auto other = KRVPanoramaView::create({0, 0, 100, 100});
  auto marker = KRVMarker::markerWithPosition({10.0001, 20});
  marker->setPanoramaView(other);
  // The marker still belongs to the other view here, so updateMarker on this view must not add it.
  view->updateMarker(marker);
  CHECK(view->markerCount() == 0);
  marker->setPanoramaView(view);
  CHECK(view->markerCount() == 1);
  CHECK(other->markerCount() == 0);
  marker->setPanoramaView(nullptr);
  CHECK(view->markerCount() == 0);

  // Each view counts the marker's arrival and its leaving ("pma", "pmr"): the other view took
  // it and let it go, then this one, all in one event window of the graph.
  closeEventWindows();
  // Waits up to 10 s of real time, because the event log closes its window on its own schedule.
  REQUIRE(platform::RunLoop::main()->runUntil(
      [&] { return counted("pmr").second == removalWindows + 1; }, 10));
  CHECK(counted("pma").first == "c=2");
  CHECK(counted("pmr").first == "c=2");
}

// The identifier holds '&', '=', '#' and a space; each must come out percent-escaped, and bases
// that use another scheme or are not URLs must give no value.
TEST_CASE("the report page escapes every value and opens only the web") {
  const CameraPosition camera(1.5707964f, 0.5f, 0.1f, 2);
  const std::string id = "a&b=c#d e";
  const auto url =
      KRVPanoramaView::reportProblemURLFor("https://maps.example/report?x=1", id, camera);
  REQUIRE(url.has_value());
  CHECK(url->rfind("https://maps.example/report?", 0) == 0);
  CHECK(url->find("a%26b%3Dc%23d%20e") != std::string::npos);
  CHECK(url->find('#') == std::string::npos);
  CHECK(url->find(' ') == std::string::npos);
  for (const char* base : {"ftp://maps.example/report", "javascript:alert(1)", "file:///etc/x",
                           "not a url"}) {
    CAPTURE(base);
    CHECK_FALSE(KRVPanoramaView::reportProblemURLFor(base, id, camera).has_value());
  }
}

}  // namespace
