/*
 * Checks MouseTouchMapper against a sink that writes each finger call down as text, so a test can
 * compare whole call sequences. One-finger calls log whole-number coordinates. Two-finger calls
 * log both points and also keep the fingers' horizontal gap and their midpoint, which the pinch
 * checks read. doctest reruns a test case from its top for each SUBCASE, so the first wheel step
 * runs again on a new mapper and sink before each subcase.
 */
#include "examples/map_demo/mouse_touch_mapper.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

namespace map_demo {
namespace {

class RecordingSink : public FingerSink {
 public:
  void down(const platform::Point& p) override { Log("down", p); }
  void move(const platform::Point& p) override { Log("move", p); }
  void up() override { log.push_back("up"); }
  void down2(const platform::Point& a, const platform::Point& b) override { Log2("down2", a, b); }
  void move2(const platform::Point& a, const platform::Point& b) override { Log2("move2", a, b); }
  void up2() override { log.push_back("up2"); }

  void Log(const char* what, const platform::Point& p) {
    // The int casts cut the coordinates to whole numbers, so "down 10,20" is the logged text for
    // the point 10, 20.
    log.push_back(std::string(what) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
  }
  void Log2(const char* what, const platform::Point& a, const platform::Point& b) {
    log.push_back(std::string(what) + " " + std::to_string(a.x) + "," + std::to_string(a.y) +
                  " " + std::to_string(b.x) + "," + std::to_string(b.y));
    // The span is b.x - a.x. It equals the fingers' distance only while both share one y, which
    // the pinch checks rely on.
    spans.push_back(b.x - a.x);
    centres.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
  }
  std::vector<std::string> log;
  std::vector<double> spans;
  std::vector<platform::Point> centres;
};

TEST_CASE("A drag with the button held is one finger; moves without it are nothing") {
  RecordingSink sink;
  MouseTouchMapper mapper(sink);
  // No button is held, so this move must not reach the log.
  mapper.pointerMoved({5, 5});
  mapper.buttonDown({10, 20});
  mapper.buttonDown({11, 20});  // a second press while held is not a second finger
  mapper.pointerMoved({30, 40});
  // Releasing reports one last move to the release point before up, so the trace holds two moves.
  mapper.buttonUp({35, 45});
  // A second release with no finger down adds nothing.
  mapper.buttonUp({35, 45});
  CHECK(sink.log == std::vector<std::string>{"down 10,20", "move 30,40", "move 35,45", "up"});
  CHECK_FALSE(mapper.dragging());
}

TEST_CASE("A wheel step is a pinch about the pointer, spreading to zoom in") {
  RecordingSink sink;
  MouseTouchMapper mapper(sink);
  mapper.wheel({200, 100}, 1);
  REQUIRE(sink.log.size() == 4);
  CHECK(sink.log.back() == "up2");
  // With a half span of 50 the pinch starts 100 apart, and one step ends it at 100 × 1.25 = 125.
  const double start = 2 * MouseTouchMapper::kPinchHalfSpan;
  CHECK(sink.spans.front() == doctest::Approx(start));
  CHECK(sink.spans.back() == doctest::Approx(start * MouseTouchMapper::kPinchFactorPerStep));
  // Every two-finger call keeps its midpoint on the pointer, at 200, 100.
  for (const platform::Point& c : sink.centres) {
    CHECK(c.x == doctest::Approx(200));
    CHECK(c.y == doctest::Approx(100));
  }

  SUBCASE("turned towards the user it closes, and huge turns are bounded") {
    sink.spans.clear();
    // -1000 steps are taken as -8, so the last span is 100 / 1.25^8, about 16.8.
    mapper.wheel({0, 0}, -1000);
    CHECK(sink.spans.back() ==
          doctest::Approx(start * std::pow(MouseTouchMapper::kPinchFactorPerStep,
                                           -MouseTouchMapper::kMaxStepsPerEvent)));
  }
  SUBCASE("no pinch while a finger is down, and none for a zero or broken step") {
    sink.log.clear();
    mapper.buttonDown({1, 1});
    // This wheel step comes while the button holds a finger, so it yields no pinch. Only the
    // button's down, move and up reach the log.
    mapper.wheel({1, 1}, 1);
    mapper.buttonUp({1, 1});
    // Neither a zero step nor a NaN one yields a pinch.
    mapper.wheel({1, 1}, 0);
    mapper.wheel({1, 1}, std::nan(""));
    CHECK(sink.log == std::vector<std::string>{"down 1,1", "move 1,1", "up"});
  }
}

}  // namespace
}  // namespace map_demo
