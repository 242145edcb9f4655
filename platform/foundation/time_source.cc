/*
 * Serves every clock read from one process-wide state: in system mode reads go to CLOCK_REALTIME
 * and CLOCK_MONOTONIC, and in manual mode they return stored wall and media readings that only the
 * setters move. Each mode switch or manual change ends by calling every registered listener on the
 * changing thread, after the state mutex is released.
 */
#include "platform/foundation/time_source.h"

#include <time.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "platform/foundation/exception.h"

namespace platform {
namespace {

// The atomic flag lets readers skip the mutex in system mode; the readings, the listener map and
// the id counter are touched only under the mutex.
struct ManualClock {
  std::mutex mutex;
  std::atomic<bool> manual{false};
  double wall = 0;
  double media = 0;
  std::map<TimeSource::ListenerID, std::function<void()>> listeners;
  TimeSource::ListenerID nextListener = 1;
};

// Never destroyed: run loops on other threads may read the clock while the process exits.
ManualClock& State() {
  static ManualClock* state = new ManualClock;
  return *state;
}

double ReadClock(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // tv_sec 5 with tv_nsec 250000000 gives 5.25.
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void NotifyListeners() {
  ManualClock& state = State();
  // Listeners are called outside the lock because one that reads the clock would lock the same
  // non-recursive mutex again.
  std::vector<std::function<void()>> snapshot;
  {
    std::lock_guard lock(state.mutex);
    for (auto& [id, listener] : state.listeners) snapshot.push_back(listener);
  }
  for (auto& listener : snapshot) listener();
}

void RequireManual(const char* operation) {
  if (!State().manual.load()) {
    throw Exception(
        kInternalInconsistencyException,
        std::string(operation) + " needs manual time, but the system clocks are in use");
  }
}

}  // namespace

double TimeSource::wallClockSeconds() {
  ManualClock& state = State();
  // Fast path: system mode takes no lock. The flag is read again under the lock because another
  // thread may switch to system time in between, and then the system clock answers.
  if (state.manual.load(std::memory_order_acquire)) {
    std::lock_guard lock(state.mutex);
    if (state.manual.load()) return state.wall;
  }
  return ReadClock(CLOCK_REALTIME);
}

double TimeSource::mediaTimeSeconds() {
  ManualClock& state = State();
  if (state.manual.load(std::memory_order_acquire)) {
    std::lock_guard lock(state.mutex);
    if (state.manual.load()) return state.media;
  }
  return ReadClock(CLOCK_MONOTONIC);
}

void TimeSource::useManualTime() {
  // Manual time continues from the current system readings.
  useManualTime(ReadClock(CLOCK_REALTIME), ReadClock(CLOCK_MONOTONIC));
}

void TimeSource::useManualTime(double wallClockSeconds, double mediaTimeSeconds) {
  if (!std::isfinite(wallClockSeconds) || !std::isfinite(mediaTimeSeconds)) {
    throw Exception(kInvalidArgumentException, "manual time must start at finite readings");
  }
  ManualClock& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.wall = wallClockSeconds;
    state.media = mediaTimeSeconds;
    // The flag is set after both readings and under the lock, so a locked reader that sees it also
    // sees the new values.
    state.manual.store(true, std::memory_order_release);
  }
  NotifyListeners();
}

void TimeSource::useSystemTime() {
  ManualClock& state = State();
  {
    std::lock_guard lock(state.mutex);
    state.manual.store(false, std::memory_order_release);
  }
  NotifyListeners();
}

bool TimeSource::isManual() { return State().manual.load(std::memory_order_acquire); }

void TimeSource::setWallClockSeconds(double seconds) {
  RequireManual("setting the wall clock");
  if (!std::isfinite(seconds)) {
    throw Exception(kInvalidArgumentException, "the wall clock must be set to a finite time");
  }
  {
    std::lock_guard lock(State().mutex);
    State().wall = seconds;
  }
  NotifyListeners();
}

void TimeSource::advanceSeconds(double seconds) {
  RequireManual("advancing time");
  if (!std::isfinite(seconds) || seconds < 0) {
    throw Exception(kInvalidArgumentException,
                    "time can only advance by a finite, non-negative amount");
  }
  {
    std::lock_guard lock(State().mutex);
    State().wall += seconds;
    // Wall 1,000,000 and media 50 advanced by 0.25 become 1,000,000.25 and 50.25.
    State().media += seconds;
  }
  NotifyListeners();
}

void TimeSource::advanceMillis(double milliseconds) { advanceSeconds(milliseconds / 1000.0); }

TimeSource::ListenerID TimeSource::addChangeListener(std::function<void()> listener) {
  ManualClock& state = State();
  std::lock_guard lock(state.mutex);
  ListenerID id = state.nextListener++;
  state.listeners.emplace(id, std::move(listener));
  return id;
}

void TimeSource::removeChangeListener(ListenerID id) {
  ManualClock& state = State();
  std::lock_guard lock(state.mutex);
  // An unknown id erases nothing; a listener already copied by a running notification is still
  // called once.
  state.listeners.erase(id);
}

double WallClockSeconds() { return TimeSource::wallClockSeconds(); }

double MediaTimeSeconds() { return TimeSource::mediaTimeSeconds(); }

// 1,000,000.0 s gives 1,000,000,000 ms.
int64_t WallClockMillis() { return static_cast<int64_t>(WallClockSeconds() * 1000.0); }

}  // namespace platform
