// Street-level panoramas end to end: a public panorama view in a headless window over the whole
// service graph, fed on loopback by the demo's map server and its made-up streets, under manual
// time. What the frame shows is checked against the server's own picture looked up here with the
// equirectangular and camera formulas written out in the test.

#include <doctest/doctest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/end_to_end/panorama_view_fixture.h"

namespace {

using panorama_end_to_end::IsMarkColor;
using panorama_end_to_end::PanoramaEndToEnd;

TEST_CASE_FIXTURE(PanoramaEndToEnd,
                  "a view moved near a coordinate tells its delegate in order and shows the street's picture") {
  const std::string id = ShowStreet();
  CHECK(delegate->log == std::vector<std::string>{"moved " + id, "near " + id, "start", "finish"});
  CHECK(view->panorama()->panoramaData()->streetName() == map_server::kStreetName);
  CHECK(view->loadingIndicator() == nullptr);

  // Where the camera looks first, then other ways: the centre of the frame is the direction of
  // the camera's heading and pitch.
  struct Case {
    const char* name;
    std::optional<double> heading, pitch;
    bool mark;
  };
  const Case cases[] = {{"as shown", std::nullopt, std::nullopt, true},
                        {"east of north-north-east", 35, 0, true},
                        {"south-south-west", 208, 0, true},
                        {"north-north-west, across the picture's seam", 327, 0, true},
                        {"up into the sky", 35, 45, false},
                        {"down onto the ground", 35, -45, false}};
  for (const Case& c : cases) {
    CAPTURE(std::string(c.name));
    if (c.heading) Look(*c.heading, *c.pitch);
    const auto camera = view->camera()->orientation();
    const uint32_t wanted = PictureRGB(id, camera.heading, camera.pitch);
    CHECK(IsMarkColor(wanted) == c.mark);
    const auto frame = Shown();
    CHECK(end_to_end::Near(frame->rgbaAt(frame->width() / 2, frame->height() / 2), wanted, 28));
  }
}

}  // namespace
