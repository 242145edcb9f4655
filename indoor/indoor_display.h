#pragma once

#include <memory>

#include "indoor/indoor_building.h"
#include "indoor/indoor_level.h"
#include "indoor/indoor_state.h"
#include "mapview/delegate_forward.h"
#include "mapview/map_view_events.h"

inline constexpr KRVSDKEvent kKRVSDKEventIndoorGetFocusedBuliding{"if", 1806};
inline constexpr KRVSDKEvent kKRVSDKEventIndoorGetActiveLevel{"ia", 1805};
inline constexpr KRVSDKEvent kKRVSDKEventIndoorActivateLevel{"isa", 1804};

// What the indoor display tells the application, on the main thread. Both optional.
class KRVIndoorDisplayDelegate {
 public:
  virtual ~KRVIndoorDisplayDelegate() = default;

  virtual void didChangeActiveBuilding(const std::shared_ptr<KRVIndoorBuilding>& /*building*/) {}
  virtual void didChangeActiveLevel(const std::shared_ptr<KRVIndoorLevel>& /*level*/) {}

  static constexpr auto kDidChangeActiveBuilding =
      KRVDelegateMethod(0, &KRVIndoorDisplayDelegate::didChangeActiveBuilding);
  static constexpr auto kDidChangeActiveLevel =
      KRVDelegateMethod(1, &KRVIndoorDisplayDelegate::didChangeActiveLevel);

  template <class D>
  static KRVDelegateMethodSet implementedMethods() {
    return KRVDelegateMethodSet()
        .with(kDidChangeActiveBuilding,
              KRV_DELEGATE_IMPLEMENTS(D, kDidChangeActiveBuilding, didChangeActiveBuilding))
        .with(kDidChangeActiveLevel,
              KRV_DELEGATE_IMPLEMENTS(D, kDidChangeActiveLevel, didChangeActiveLevel));
  }
};

using KRVIndoorDisplayDelegateForward = KRVDelegateForward<KRVIndoorDisplayDelegate>;

// The application's window onto indoor maps: the building in focus, its active level, and the
// means to change that level. Main thread only; it lives as long as its map view.
class KRVIndoorDisplay : public std::enable_shared_from_this<KRVIndoorDisplay> {
  struct PassKey {};

 public:
  static std::shared_ptr<KRVIndoorDisplay> create();
  explicit KRVIndoorDisplay(PassKey) {}
  ~KRVIndoorDisplay();
  KRVIndoorDisplay(const KRVIndoorDisplay&) = delete;
  KRVIndoorDisplay& operator=(const KRVIndoorDisplay&) = delete;

  // Main thread ("KRVThreadException" elsewhere).
  template <class D>
  requires std::derived_from<D, KRVIndoorDisplayDelegate>
  void setDelegate(const std::shared_ptr<D>& delegate) {
    RequireMainThread();
    forward_ = KRVIndoorDisplayDelegateForward::initWithProtocol(delegate);
  }
  void setDelegate(std::nullptr_t) {
    RequireMainThread();
    forward_ = nullptr;
  }
  std::shared_ptr<KRVIndoorDisplayDelegate> delegate() const;
  const std::shared_ptr<KRVIndoorDisplayDelegateForward>& forward() const { return forward_; }

  // Each read is counted as a usage event.
  std::shared_ptr<KRVIndoorBuilding> activeBuilding() const;
  std::shared_ptr<KRVIndoorLevel> activeLevel() const;
  // A level of the building in focus, or null for an underground one; anything else is ignored.
  // Main thread ("KRVThreadException" elsewhere).
  void setActiveLevel(const std::shared_ptr<KRVIndoorLevel>& level);

  // From the map view when the focus changes: the delegate hears the building, then the level.
  void updateFocusedBuilding(const std::shared_ptr<KRVIndoorBuilding>& building,
                             const std::shared_ptr<KRVIndoorLevel>& level,
                             const std::shared_ptr<KRVIndoorState>& indoorState);
  // Listens to the state (identity decides whether it changed).
  void updateIndoorState(const std::shared_ptr<KRVIndoorState>& indoorState);
  const std::shared_ptr<KRVIndoorState>& currentIndoorState() const { return currentIndoorState_; }

 private:
  static void RequireMainThread();
  void indoorStateDidChangeActiveLevel();
  void sendDidChangeActiveLevel();

  std::shared_ptr<KRVIndoorState> currentIndoorState_;
  std::shared_ptr<KRVIndoorBuilding> activeBuilding_;
  std::shared_ptr<KRVIndoorLevel> activeLevel_;
  std::shared_ptr<KRVIndoorDisplayDelegateForward> forward_;
};
