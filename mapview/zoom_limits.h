#pragma once

// The zoom limits shared by the public camera, the map view and its gestures.

// The public camera's zoom range.
inline constexpr float kKRVMinZoomLevel = 2;
inline constexpr float kKRVMaxZoomLevel = 21;
// The zoom to which the my-location button brings a camera that looks from too far out.
inline constexpr float kMyLocationInitialZoom = kKRVMaxZoomLevel - 6;

// The largest viewing angle, in degrees, that the map allows at a zoom: 30 up to zoom 10,
// rising to 45 at 14 and to 65 at 16, and 65 above.
double KRVMaxViewingAngle(double zoom);

namespace krvcore::map {

// The largest whole zoom at which a world 256 points wide at zoom 0 still covers nine tenths
// of the shorter side: the lowest zoom worth showing on such a screen. 1 when even zoom 2 is
// too large.
int ZoomLevelForScreenDimensions(float width, float height);
// Stores ZoomLevelForScreenDimensions as the minimum zoom of every map image mode.
void SetMinZoomLevelForScreenDimensions(float width, float height);
// The stored minimum (1 until one is set) and 22, whatever the image mode.
int MinZoomLevelForMapImageMode(int mode);
int MaxZoomLevelForMapImageMode(int mode);

}  // namespace krvcore::map
