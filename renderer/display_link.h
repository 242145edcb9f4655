#pragma once

#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class DisplayLink;
class RunLoop;
}  // namespace platform

class KRVDisplayLink;

// What the display link ticks: a renderer view of a map or a panorama. A client whose
// preferred rate changes while it is registered calls preferredFrameRateDidChange on its link.
class KRVDisplayLinkClient {
 public:
  virtual ~KRVDisplayLinkClient() = default;
  // One tick for this client.
  virtual void displayLinkFired(KRVDisplayLink& displayLink) = 0;
  // Frames per second the client wants; 0 or a rate that does not divide 60 runs at 30.
  virtual uint64_t preferredFrameRate() const = 0;
  // False while the client has nothing to do on a tick (nothing to draw and no work pending);
  // when every client says so after a tick, the link sleeps until woken.
  virtual bool wantsFrames() const { return true; }
};

// One registered client with the run-loop modes it asked for.
class KRVDisplayLinkClientEntry {
 public:
  KRVDisplayLinkClientEntry(std::shared_ptr<KRVDisplayLinkClient> client,
                            std::vector<std::string> runLoopModes)
      : client_(std::move(client)), runLoopModes_(std::move(runLoopModes)) {}

  const std::shared_ptr<KRVDisplayLinkClient>& client() const { return client_; }
  const std::vector<std::string>& runloopModes() const { return runLoopModes_; }

 private:
  friend class KRVDisplayLink;
  const std::shared_ptr<KRVDisplayLinkClient> client_;
  const std::vector<std::string> runLoopModes_;
  // Set under the link's lock when the entry leaves the list, so that a tick already walking
  // its snapshot passes over a client removed by an earlier client of the same tick.
  bool removed_ = false;
  // Set while the client has not been fired since it was added or changed its rate: until its
  // first tick it has not been asked what it wants, so the link stays awake for it. A client of
  // 15 frames a second on a link of 60 is fired on every fourth tick only.
  bool awaitingTick_ = true;
};

// The one frame clock of the process. It runs one platform display link, scheduled on the
// rendering thread's run loop in the modes its clients asked for, at the least common multiple
// of the clients' rates, and fires each client on every n-th tick so each sees its own rate.
// With no clients there is no platform link at all.
//
// When after a tick no client wants frames, the link sleeps: its platform link is paused and
// nothing ticks until a change wakes it (WakeAll, from any thread: a queued renderer operation, a
// moved change token, a map that is no longer ready; a client added or a client's rate changed),
// or until ten seconds have passed, when it ticks again to let its clients look (a tile that
// expired meanwhile).
//
// Clients are added and removed on the rendering thread (the main thread). A client may add or
// remove clients, itself included, from inside its tick: the tick walks a snapshot of the
// entries, and a removal takes effect at once.
class KRVDisplayLink : public std::enable_shared_from_this<KRVDisplayLink> {
  struct Passkey {};

 public:
  // The rendering thread is named by its run loop; the platform link is created, re-timed and
  // destroyed there.
  static std::shared_ptr<KRVDisplayLink> initWithRenderingThread(
      std::shared_ptr<platform::RunLoop> renderingThread);
  KRVDisplayLink(Passkey, std::shared_ptr<platform::RunLoop> renderingThread);
  ~KRVDisplayLink();
  KRVDisplayLink(const KRVDisplayLink&) = delete;
  KRVDisplayLink& operator=(const KRVDisplayLink&) = delete;

  // In all common modes.
  void addClient(const std::shared_ptr<KRVDisplayLinkClient>& client);
  // A client already registered (the same object) keeps its entry and first modes.
  void addClient(const std::shared_ptr<KRVDisplayLinkClient>& client,
                 const std::vector<std::string>& runLoopModes);
  // An unknown client changes nothing but a recomputation of the rate.
  void removeClient(const KRVDisplayLinkClient* client);
  // The client's own setter calls this; a client that is not registered is ignored.
  void preferredFrameRateDidChange(const KRVDisplayLinkClient* client);

  const std::shared_ptr<platform::RunLoop>& thread() const { return thread_; }
  // Ticks per second; 0 without clients.
  uint64_t frameRate() const;
  // Ticks delivered since creation.
  uint64_t frameNumber() const;
  size_t clientCount() const;
  // The run-loop modes the platform link is scheduled in, each with its number of clients.
  std::map<std::string, int> modeRefcounts() const;
  // The platform link while there are clients; null otherwise.
  std::shared_ptr<platform::DisplayLink> displayLink() const;

  // 0, or a rate that does not divide 60, counts as 30.
  static uint64_t NormalizedFrameRate(uint64_t rate);

  // Whether the link sleeps (its clients wanted no frames).
  bool isAsleep() const;
  // Wakes this link when it sleeps; any thread.
  void wake();
  // Wakes every sleeping link of the process; any thread, cheap while none sleeps.
  static void WakeAll();
  // Seconds a sleeping link waits before it ticks again by itself.
  static constexpr double kLongestSleepSeconds = 10;

 private:
  // A new client, or one that changed its rate, wakes a sleeping link once the rate is applied
  // (see KRVDisplayLinkClientEntry::awaitingTick_). A removal leaves the link as it is.
  enum class Wake { kNo, kYes };
  void updateFrameRate(Wake wake);
  void setFrameRate(uint64_t rate);
  void setUpDisplayLink();
  void tearDownDisplayLink();
  void displayLinkFired();
  // On the rendering thread, under the lock.
  void sleepIfNoClientWantsFrames();
  void wakeOnRenderingThread();

  const std::shared_ptr<platform::RunLoop> thread_;
  mutable std::recursive_mutex clientsLock_;
  std::vector<std::shared_ptr<KRVDisplayLinkClientEntry>> clients_;
  std::map<std::string, int> modeRefcounts_;
  std::shared_ptr<platform::DisplayLink> displayLink_;
  uint64_t frameRate_ = 0;
  uint64_t frameNumber_ = 0;
  bool asleep_ = false;
  // Counts sleeps, so that a stale ten-second wake of an earlier sleep does nothing.
  uint64_t sleepGeneration_ = 0;
};
