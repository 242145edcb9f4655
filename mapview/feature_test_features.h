/*
 * Builds a clickable point of interest, line or area the way the tile reader does, for the tap
 * tests. Each helper fixes the render info and rank, so the tap orderings the tests expect follow
 * from the constants here.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/point_2d.h"
#include "model/triangle_list_2d.h"
#include "proto/messages/incidentmetadata.pb.h"
#include "proto/messages/roadwise_feature_metadata.pb.h"
#include "tiles/area.h"
#include "tiles/line.h"
#include "tiles/point_of_interest.h"

// Tile features for the tap tests, made as the tile reader makes them.

inline std::shared_ptr<KRVPointOfInterest> TestPointOfInterest(
    const std::string& name, krvcore::model::Point2D location, bool clickable = true,
    bool searchResult = false, bool incident = false, int32_t zGrade = 0) {
  // Metadata exists only for incidents; other points of interest get a null pointer.
  std::shared_ptr<KRVx_TVBRoadwiseFeatureMetadata> metadata;
  if (incident) {
    metadata = std::make_shared<KRVx_TVBRoadwiseFeatureMetadata>();
    metadata->setIncidentMetadata(std::make_shared<KRVx_IncidentMetadata>());
  }
  // Clickable and search-result are bits in one attribute word; leaving both false gives 0.
  int32_t attributes = 0;
  if (clickable) attributes |= KRVPointOfInterest::kClickable;
  if (searchResult) attributes |= KRVPointOfInterest::kSearchResult;
  // zGrade goes into the third slot of the render info and 3 into the fourth, and 7 is passed too;
  // the tests expect these as zOrder {0, zGrade, 3} and rank 7. Every point of interest made here
  // gets the same FeatureID(0x12, 0x34).
  return std::make_shared<KRVPointOfInterest>(
      KRVRenderOpInfo(0, metadata, zGrade, 3), nullptr, 15, location,
      krvcore::model::FeatureID(0x12, 0x34), std::vector<krvcore::model::AbsolutePosition>{},
      krvcore::model::LabelGroup(), krvcore::model::LabelGroup(),
      std::vector<krvcore::model::Alignment>{}, krvcore::model::StyleID(), 7, 0, -1, attributes,
      name, krvcore::model::Alignment());
}

inline std::shared_ptr<KRVLine> TestLine(std::vector<krvcore::model::Point2D> points,
                                         bool clickable = true) {
  // One polyline built from all the points; a single point still makes a line object, which the
  // tests expect never to be hit.
  KRVPolylineList lines{std::make_shared<KRVPolyline2D>(std::move(points))};
  // The 4, 9 and 2 here show up as zOrder {0, 4, 9} and rank 2 in the line's expected tap
  // ordering.
  return std::make_shared<KRVLine>(KRVRenderOpInfo(0, nullptr, 4, 9), std::move(lines),
                                   krvcore::model::StyleID(), 2, 0.0f,
                                   clickable ? KRVLine::kAttributeClickable : 0);
}

// An area outlined by the points in order (one closed loop); the triangles do not matter to
// taps, which go by the outline.
inline std::shared_ptr<KRVArea> TestArea(std::vector<krvcore::model::Point2D> outline,
                                         bool clickable = true) {
  // Edge indices 0..n-1 in order, so the edge loop is the outline exactly as given.
  std::vector<uint16_t> edges;
  for (size_t i = 0; i < outline.size(); ++i) edges.push_back(static_cast<uint16_t>(i));
  std::vector<int> triangles;
  // A fan from point 0: n points give n - 2 triangles, so three points give the one triangle {0,
  // 1, 2}.
  for (size_t i = 1; i + 1 < outline.size(); ++i) {
    triangles.insert(triangles.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
  }
  // RenderOpInfo(0, nullptr, 1, 2) becomes the area's expected zOrder {0, 1, 2}.
  return std::make_shared<KRVArea>(
      KRVRenderOpInfo(0, nullptr, 1, 2), krvcore::model::FeatureID(),
      krvcore::model::IndexedTriangleList2D(std::move(outline), std::move(triangles)),
      std::move(edges), krvcore::model::StyleID(), clickable ? KRVArea::kAttributeClickable : 0);
}
