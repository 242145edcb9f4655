#pragma once

#include <cstdint>

#include "model/matrix4f.h"
#include "model/point_2d.h"
#include "renderer/sprite_camera.h"

// The entity groups of the my-location display, one bit each.
inline constexpr uint32_t kKRVMyLocationGroupDot = 2;
inline constexpr uint32_t kKRVMyLocationGroupGreyDot = 4;
inline constexpr uint32_t kKRVMyLocationGroupChevron = 8;
inline constexpr uint32_t kKRVMyLocationGroupChevronNight = 16;
inline constexpr uint32_t kKRVMyLocationGroupAccuracyCircle = 32;
inline constexpr uint32_t kKRVMyLocationGroupDirectionPointer = 64;

// Display modes: navigating by day or night (chevron), position known with the camera
// following or not (dot and pointer), position unknown or stale (grey dot).
inline constexpr uint64_t kKRVMyLocationModeChevronDay = 0;
inline constexpr uint64_t kKRVMyLocationModeChevronNight = 1;
inline constexpr uint64_t kKRVMyLocationModeFollowing = 2;
inline constexpr uint64_t kKRVMyLocationModeKnown = 3;
inline constexpr uint64_t kKRVMyLocationModeStale = 4;

// What the my-location display is placed from: the position, the heading in degrees (the
// invalid angle for none), the horizontal accuracy in metres (0 or less for none), the mode and
// the pixel widths of the reference sprite (the chevron while navigating, else the dot) and of
// the direction pointer.
struct KRVMyLocationInputs {
  krvcore::model::Point2D location;
  double bearing = 0;
  double accuracy = 0;
  uint64_t mode = kKRVMyLocationModeFollowing;
  float referenceWidthPx = 0;
  float pointerWidthPx = 0;
};

// The groups to show and the model matrices of the camera's model space (origin at the
// camera's target, one unit per eye height), all at a constant size on screen.
struct KRVMyLocationPlacement {
  uint32_t groups = 0;
  // The dot and grey dot: flat on the ground at the position, never turned.
  krvcore::math::Matrix4f dot;
  // The heading chevron: turned by the heading and scaled by the chevron scale.
  krvcore::math::Matrix4f chevron;
  // The chevron's disc: turned with the map so it keeps its place on screen.
  krvcore::math::Matrix4f disc;
  // One third of the dot ahead in the heading; all zero but w without a heading.
  krvcore::math::Matrix4f pointer;
  // The unit circle scaled to the accuracy radius.
  krvcore::math::Matrix4f circle;
};

// Half size at zoom 12 and below, growing to full size at zoom 16.
float KRVMyLocationChevronScale(float zoom);

KRVMyLocationPlacement KRVMyLocationPlace(const KRVMyLocationInputs& inputs,
                                          const krvcore::renderer::SpriteCameraValues& camera,
                                          bool bearingValid);
