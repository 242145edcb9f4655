#pragma once

#include <doctest/doctest.h>

#include "mapview/vector_map_view_test_support.h"
#include "model/point_2d.h"

// A shown map view whose view camera looks straight down on 48 N 11 E at zoom 15, for tests that
// put things on the ground under screen points.
struct PlacedMapViewFixture : MapViewFixture {
  PlacedMapViewFixture() {
    Show();
    Now([&] {
      view->setCameraLatitude(48);
      view->setCameraLongitude(11);
      view->setCameraZoomLevel(15);
    });
    Frame();
  }

  // The ground under a point of the view.
  krvcore::model::Point2D Ground(platform::Point at) const {
    bool valid = false;
    const krvcore::model::Point2D p =
        view->viewCameraCopy()->GetGroundPlaneCoordinatesPt(at, &valid);
    REQUIRE(valid);
    return p;
  }
};
