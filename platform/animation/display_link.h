#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace platform {

class RunLoop;
class Timer;

// A tick source locked to the screen's refresh: once added to a run loop it calls its block on
// every `frameInterval`-th refresh of a 60 Hz screen, on that loop's thread. It runs on a
// repeating run-loop timer, so under manual time it ticks only when a test advances the clock
// and pumps the loop; `tick()` fires it by hand.
//
// The block may pause, invalidate or remove the link from its own run loop while it runs: the
// block is taken from a snapshot before the call, and each of those operations only changes
// what later ticks do.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
  struct Passkey {};

 public:
  using Block = std::function<void(DisplayLink&)>;
  static constexpr double kScreenRefreshRate = 60;

  static std::shared_ptr<DisplayLink> create(Block block);
  DisplayLink(Passkey, Block block);
  ~DisplayLink();
  DisplayLink(const DisplayLink&) = delete;
  DisplayLink& operator=(const DisplayLink&) = delete;

  // Schedules the link in a mode of a loop (kRunLoopCommonModes for all common modes). A link
  // serves one loop: adding it to a second raises "NSInvalidArgumentException", as does adding
  // an invalidated link.
  void addToRunLoop(const std::shared_ptr<RunLoop>& loop, const std::string& mode);
  // Unschedules it from one mode; with no mode left it stops ticking.
  void removeFromRunLoop(const std::shared_ptr<RunLoop>& loop, const std::string& mode);

  bool isPaused() const;
  void setPaused(bool paused);

  // Screen refreshes per tick, at least 1 (raises "NSInvalidArgumentException" below 1).
  int64_t frameInterval() const;
  void setFrameInterval(int64_t interval);
  // Seconds between ticks: frameInterval / 60.
  double duration() const;
  // Media time of the last tick (0 before the first).
  double timestamp() const;

  // Stops the link for good and drops its block; safe inside the block.
  void invalidate();
  bool isValid() const;

  // Fires the block now as a refresh would (unless paused or invalid); sets the timestamp.
  void tick();

 private:
  // Called when the clock moves or switches: a clock set back (a new manual-time session) must
  // not leave the next tick far in the future.
  void clockChanged();
  // Re-creates the run-loop timer for the current modes, interval and pause state. Needs mutex_.
  void rescheduleLocked();

  mutable std::mutex mutex_;
  std::shared_ptr<const Block> block_;
  std::weak_ptr<RunLoop> loop_;
  std::set<std::string> modes_;
  std::shared_ptr<Timer> timer_;
  uint64_t clockListener_ = 0;
  int64_t frameInterval_ = 1;
  double timestamp_ = 0;
  bool paused_ = false;
  bool valid_ = true;
};

}  // namespace platform
