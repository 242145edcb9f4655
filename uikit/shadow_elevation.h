/*
 * Shadow elevations, in points, for each kind of surface. Several surfaces share a value, and
 * pressed or picked-up states sit higher than resting ones. KRVx_WKCShadowLayer::setElevation
 * turns each value into shadow metrics.
 */
#pragma once

// Shadow elevations of the kits' surfaces, in points.
inline constexpr double KRVx_WKCShadowElevationNone = 0;
inline constexpr double KRVx_WKCShadowElevationSwitch = 1;
inline constexpr double KRVx_WKCShadowElevationCardResting = 2;
inline constexpr double KRVx_WKCShadowElevationQuickEntryResting = 2;
inline constexpr double KRVx_WKCShadowElevationRaisedButtonResting = 2;
inline constexpr double KRVx_WKCShadowElevationSearchBarResting = 2;
inline constexpr double KRVx_WKCShadowElevationQuickEntry = 3;
inline constexpr double KRVx_WKCShadowElevationRefresh = 3;
inline constexpr double KRVx_WKCShadowElevationSearchBarScrolled = 3;
inline constexpr double KRVx_WKCShadowElevationAppBar = 4;
inline constexpr double KRVx_WKCShadowElevationFABResting = 6;
inline constexpr double KRVx_WKCShadowElevationSnackbar = 6;
inline constexpr double KRVx_WKCShadowElevationCardPickedUp = 8;
inline constexpr double KRVx_WKCShadowElevationMenu = 8;
inline constexpr double KRVx_WKCShadowElevationRaisedButtonPressed = 8;
inline constexpr double KRVx_WKCShadowElevationSubMenu = 9;
inline constexpr double KRVx_WKCShadowElevationFABPressed = 12;
inline constexpr double KRVx_WKCShadowElevationModalBottomSheet = 16;
inline constexpr double KRVx_WKCShadowElevationNavDrawer = 16;
inline constexpr double KRVx_WKCShadowElevationRightDrawer = 16;
inline constexpr double KRVx_WKCShadowElevationDialog = 24;
// The largest value in this table. The shadow layer sizes its masks by this elevation's spread, so
// one mask covers every elevation listed here.
inline constexpr double KRVx_WKCShadowElevationPicker = 24;
