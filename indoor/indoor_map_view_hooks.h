#pragma once

#include <memory>

#include "indoor/indoor_display.h"
#include "indoor/indoor_focus_manager.h"
#include "indoor/indoor_state.h"
#include "indoor/indoor_tile_observer.h"
#include "mapview/map_view_indoor.h"

// Indoor maps on the map view: the indoor objects of one map view (state, focus manager, tile
// observer) as the map view drives them, the public display, and the floor picker.
class KRVIndoorMapViewHooks : public KRVMapViewIndoorMaker {
 public:
  // Fills the map view's indoor slot. Programs linked statically call it before their first map
  // view (an initialiser alone would be dropped with its unused object file); libkrv.so does it
  // when it is loaded. Calling it again does nothing.
  static void registerWithMapView();

  std::shared_ptr<KRVMapIndoor> makeIndoor(const KRVMapIndoorContext& context) override;
  std::shared_ptr<KRVIndoorDisplay> makeDisplay() override;
  void displayDidUpdateFocusedBuilding(KRVIndoorDisplay& display,
                                       const std::shared_ptr<KRVIndoorBuilding>& building,
                                       const std::shared_ptr<KRVIndoorLevel>& level,
                                       const std::shared_ptr<KRVMapIndoor>& indoor) override;
  std::shared_ptr<KRVUISettingsFloorPicker> makeFloorPicker(
      const KRVFloorPickerContext& context) override;
};

// The indoor objects of one map view. Reports reach the map view's listener on the main queue.
class KRVIndoorMapSession : public KRVMapIndoor,
                            public std::enable_shared_from_this<KRVIndoorMapSession> {
 public:
  static std::shared_ptr<KRVIndoorMapSession> create(const KRVMapIndoorContext& context);
  ~KRVIndoorMapSession() override;

  const std::shared_ptr<KRVIndoorState>& state() const { return state_; }
  const std::shared_ptr<KRVIndoorFocusManager>& focusManager() const { return focusManager_; }
  std::shared_ptr<KRVIndoorTileObserver> indoorTileObserver() const { return tileObserver_; }

  // KRVMapIndoor.
  std::shared_ptr<const krvcore::vector::IndoorLevelState> levelState() const override {
    return state_;
  }
  std::shared_ptr<void> indoorState() const override { return state_; }
  std::shared_ptr<KRVTileObserver> tileObserver() const override { return tileObserver_; }
  std::pair<std::shared_ptr<KRVTileObserver>, std::shared_ptr<KRVTileObserver>>
  replaceTileObserver(KRVTileServiceLookup registry) override;
  bool tileObserverPaused() const override;
  void setTileObserverPaused(bool paused) override;
  void updateViewportWithCamera(
      const krvcore::base::reffed_ptr<krvcore::vector::Camera>& camera) override;
  std::shared_ptr<KRVIndoorBuilding> focusedBuilding() const override;
  krvcore::model::IndoorID activeLevelIDForBuilding(
      const std::shared_ptr<KRVIndoorBuilding>& building) const override;
  std::shared_ptr<KRVIndoorLevel> activeLevelForBuilding(
      const std::shared_ptr<KRVIndoorBuilding>& building) const override;
  bool levelIsBelowGround(const std::shared_ptr<KRVIndoorLevel>& level) const override;
  std::optional<bool> dimmingForActiveLevelChange(krvcore::model::IndoorID levelID) const override;
  std::shared_ptr<KRVGLTileProvider> makeIndoorTileProvider(
      std::shared_ptr<KRVTileService> baseTileService,
      std::shared_ptr<KRVTileService> indoorTileService,
      std::shared_ptr<KRVGLStyleTableSource> styleTables,
      std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator,
      std::shared_ptr<KRVZoomTableQuadTreeSource> clientParameters) const override;
  krvcore::model::IndoorID levelIDForCoordinate(const std::shared_ptr<KRVGLTileProvider>& provider,
                                                KRVCoordinate coordinate) const override;
  std::shared_ptr<KRVMapIndoorCrossFade> makeCrossFade() const override;
  void shutdown() override;

  // Private to create().
  explicit KRVIndoorMapSession(const KRVMapIndoorContext& context);

 private:
  class Reports;

  std::shared_ptr<KRVIndoorTileObserver> makeTileObserver(KRVTileServiceLookup registry) const;

  const std::shared_ptr<KRVIndoorState> state_;
  const std::shared_ptr<KRVTileRequestCoordinator> requestCoordinator_;
  const std::shared_ptr<const KRVGlobalStyleGate> styleTableService_;
  std::shared_ptr<Reports> reports_;
  std::shared_ptr<KRVIndoorFocusManager> focusManager_;
  std::shared_ptr<KRVIndoorTileObserver> tileObserver_;
};
