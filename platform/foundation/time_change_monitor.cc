/*
 * Watches, on one background thread, for the wall clock being set and for the time-zone file
 * changing, and posts a notification for each on the main queue. The constructor resolves the zone
 * file, puts an inotify watch on its directory and opens an eventfd used to stop. It starts the
 * thread only if the clock source, the watch and the eventfd were all made. run polls those three
 * descriptors. The destructor signals the eventfd and then joins, so the thread stops before the
 * members it reads are destroyed.
 */
#include "platform/foundation/time_change_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/foundation/dispatch_queue.h"
#include "platform/foundation/notification_center.h"

namespace platform {
namespace {

constexpr char kSystemZoneFile[] = "/etc/localtime";
constexpr char kZoneInfoDirectory[] = "/usr/share/zoneinfo/";

// Only the pointer is captured, so the name must outlive the posted block. Callers here pass the
// constant notification names.
void PostOnMain(const char* name) {
  DispatchQueue::main()->async(
      [name] { NotificationCenter::defaultCenter()->post(std::string(name)); });
}

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A timer on the real-time clock armed with TFD_TIMER_CANCEL_ON_SET: anyone setting the clock
// cancels it, and its read then fails with ECANCELED.
class ClockTimer : public ClockSetSource {
 public:
  explicit ClockTimer(std::chrono::nanoseconds ahead)
      : ahead_(ahead), fd_(timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK)) {
    // If arming fails, the descriptor is closed, so fd() answers -1 and the monitor declines to
    // watch.
    if (fd_ >= 0 && !arm()) CloseIfOpen(fd_);
  }
  ~ClockTimer() override { CloseIfOpen(fd_); }

  int fd() const override { return fd_; }

  bool readWasSet() override {
    uint64_t expirations = 0;
    // A set clock cancels the timer, which must be armed again; so must one that expired, which
    // is no change of the clock. Nothing to read (EAGAIN) leaves the timer as it is.
    const bool wasSet = read(fd_, &expirations, sizeof expirations) < 0 && errno == ECANCELED;
    if (wasSet || expirations > 0) arm();
    return wasSet;
  }

 private:
  bool arm() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The expiry is absolute. For example, now = 100 s with a year ahead gives 100 + 31536000 s,
    // which is then split into whole seconds and the leftover nanoseconds.
    const auto when = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                      ahead_;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(when);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
    spec.it_value.tv_nsec = static_cast<long>((when - seconds).count());
    return timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
  }

  const std::chrono::nanoseconds ahead_;
  int fd_;
};

}  // namespace

std::unique_ptr<ClockSetSource> TimeChangeMonitor::clockTimer(std::chrono::nanoseconds ahead) {
  return std::make_unique<ClockTimer>(ahead);
}

std::string TimeChangeMonitor::systemZoneFile() {
  const char* tz = std::getenv("TZ");
  // Example: an unset or empty TZ gives /etc/localtime, and ":Asia/Tokyo" gives
  // /usr/share/zoneinfo/Asia/Tokyo.
  if (tz == nullptr || tz[0] == '\0') return kSystemZoneFile;
  std::string zone = tz[0] == ':' ? tz + 1 : tz;
  // A bare ":" leaves nothing behind and falls back to the system file.
  if (zone.empty()) return kSystemZoneFile;
  if (zone[0] == '/') return zone;
  // A zone name; one that would leave the zoneinfo directory is no zone file.
  if (zone.find("..") != std::string::npos) return kSystemZoneFile;
  return kZoneInfoDirectory + zone;
}

void TimeChangeMonitor::startShared() {
  static std::once_flag once;
  // call_once ensures that concurrent first callers build exactly one monitor.
  std::call_once(once, [] {
    // Lives for the process: its thread posts until the process ends.
    static TimeChangeMonitor* shared = new TimeChangeMonitor();
    (void)shared;
  });
}

TimeChangeMonitor::TimeChangeMonitor(std::string zoneFile,
                                     std::unique_ptr<ClockSetSource> clockSource)
    : zoneFile_(zoneFile.empty() ? systemZoneFile() : std::move(zoneFile)),
      clockSource_(clockSource ? std::move(clockSource) : clockTimer()) {
  // inotify events carry only the name after the last slash. A path with no slash is watched in
  // the current directory, while a file directly under the root gives an empty directory and no
  // watch.
  const size_t slash = zoneFile_.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : zoneFile_.substr(0, slash);
  zoneName_ = slash == std::string::npos ? zoneFile_ : zoneFile_.substr(slash + 1);
  inotifyFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Watching the directory rather than the file also catches a replacement by rename (IN_MOVED_TO)
  // and a removal. Events for other names are filtered out in run.
  const bool watched =
      inotifyFd_ >= 0 && !directory.empty() &&
      inotify_add_watch(inotifyFd_, directory.c_str(),
                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB) >= 0;
  // On any failure the descriptors opened here are closed and no thread starts, so isWatching
  // answers false.
  if (clockSource_->fd() < 0 || !watched || stopFd_ < 0) {
    CloseIfOpen(inotifyFd_);
    CloseIfOpen(stopFd_);
    return;
  }
  // Started last, after every member that run reads has been set.
  thread_ = std::thread([this] { run(); });
}

TimeChangeMonitor::~TimeChangeMonitor() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  CloseIfOpen(inotifyFd_);
  CloseIfOpen(stopFd_);
}

void TimeChangeMonitor::run() {
  pollfd fds[3] = {
      {clockSource_->fd(), POLLIN, 0}, {inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  while (true) {
    // A poll interrupted by a signal is retried, while any other poll error ends the thread.
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop signal is checked first, so it wins over events that arrive at the same time.
    if (fds[2].revents != 0) return;
    if (fds[0].revents != 0 && clockSource_->readWasSet()) {
      PostOnMain(kApplicationSignificantTimeChangeNotification);
    }
    if (fds[1].revents != 0) {
      alignas(inotify_event) char buffer[4096];
      bool zoneChanged = false;
      ssize_t length = 0;
      // The descriptor is non-blocking, so this loop drains every queued event and ends when read
      // fails with nothing left.
      while ((length = read(inotifyFd_, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < length;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
          // Events with no name concern the watched directory itself. Only events for the zone
          // file's own name count.
          if (event->len > 0 && zoneName_ == event->name) zoneChanged = true;
          // Each record is the fixed header followed by len bytes of padded name.
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      if (zoneChanged) {
        // Run before the post, so observers already see the new zone through the C library.
        tzset();
        PostOnMain(kSystemTimeZoneDidChangeNotification);
      }
    }
  }
}

}  // namespace platform
