#include "platform/net/url_session_worker.h"

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/thread_name.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_task.h"
#include "platform/net/url_transfer.h"

namespace platform {

namespace {

// How long the loop sleeps at most between checks of the time-outs.
constexpr int kPollMilliseconds = 50;
// How long exit waits for the loops to wind down; a loop stuck in a callback does not hang exit.
constexpr auto kExitWait = std::chrono::seconds(10);

// The loops still running in the process. Never destroyed: loops may still end while exit
// destroys static objects.
struct LiveLoops {
  std::mutex mutex;
  std::condition_variable ended;
  std::set<URLSessionWorker::Core*> cores;
};
LiveLoops& Live() {
  static LiveLoops& live = *new LiveLoops;
  return live;
}

void StopLoopsAtExit();

// libcurl's global state is set up once per process, before the first handle. It sets up
// OpenSSL, whose exit handler frees the library's locks and tables; the handler registered
// after it runs before it, and stops every loop while OpenSSL is still whole.
void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atexit(StopLoopsAtExit);
  });
}

}  // namespace

struct URLSessionWorker::Core : URLTransferHost, std::enable_shared_from_this<Core> {
  Core(std::weak_ptr<URLSession> session, URLSessionConfiguration configuration)
      : session_(std::move(session)), configuration_(std::move(configuration)) {
    initializeCurlOnce();
    multi_ = curl_multi_init();
    std::lock_guard lock(Live().mutex);
    Live().cores.insert(this);
  }
  // The loop frees the multi handle when it ends; a loop that never ran leaves it here.
  ~Core() override {
    {
      std::lock_guard lock(Live().mutex);
      if (Live().cores.erase(this) > 0) Live().ended.notify_all();
    }
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  // Wakes the loop; under the mutex, so the handle is never woken after the loop freed it.
  void post(std::function<void()> command) override {
    std::lock_guard lock(mutex_);
    if (stopping_ || multi_ == nullptr) return;
    commands_.push_back(std::move(command));
    curl_multi_wakeup(multi_);
  }
  void addHandle(CURL* handle) override { curl_multi_add_handle(multi_, handle); }
  void removeHandle(CURL* handle) override { curl_multi_remove_handle(multi_, handle); }
  void transferDidEnd(uint64_t taskIdentifier) override {
    // Dropped after the current command or callback has returned.
    ended_.push_back(taskIdentifier);
  }
  std::shared_ptr<URLSession> session() override { return session_.lock(); }
  const URLSessionConfiguration& configuration() const override { return configuration_; }

  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

  void run() {
    SetCurrentThreadName("URLSession");
    for (;;) {
      std::deque<std::function<void()>> commands;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) break;
        commands.swap(commands_);
      }
      for (auto& command : commands) {
        command();
        dropEnded();
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        URLTransfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        CURLcode code = message->data.result;
        if (transfer) transfer->handleDidFinish(code);
        dropEnded();
      }
      auto now = std::chrono::steady_clock::now();
      for (auto& [identifier, transfer] : transfers_) transfer->checkDeadlines(now);
      dropEnded();
      curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
    }
    for (auto& [identifier, transfer] : transfers_) transfer->abandon();
    transfers_.clear();
    // Everything that reaches into libcurl and OpenSSL ends on this thread, before the loop
    // counts as ended.
    {
      std::lock_guard lock(mutex_);
      curl_multi_cleanup(multi_);
      multi_ = nullptr;
    }
    std::lock_guard lock(Live().mutex);
    if (Live().cores.erase(this) > 0) Live().ended.notify_all();
  }

  void dropEnded() {
    for (uint64_t identifier : ended_) transfers_.erase(identifier);
    ended_.clear();
  }

  std::weak_ptr<URLSession> session_;
  const URLSessionConfiguration configuration_;
  CURLM* multi_ = nullptr;
  std::mutex mutex_;
  std::deque<std::function<void()>> commands_;
  bool stopping_ = false;
  // Touched on the worker thread only.
  std::map<uint64_t, std::shared_ptr<URLTransfer>> transfers_;
  std::vector<uint64_t> ended_;
};

URLSessionWorker::URLSessionWorker(std::weak_ptr<URLSession> session,
                                   const URLSessionConfiguration& configuration)
    : core_(std::make_shared<Core>(std::move(session), configuration)) {
  thread_ = std::thread([core = core_] { core->run(); });
}

URLSessionWorker::~URLSessionWorker() {
  core_->stop();
  // The last reference to a session can go away on its own worker thread (inside a callback);
  // that thread then finishes by itself, holding the state it still needs.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void URLSessionWorker::startTask(std::shared_ptr<URLSessionTask> task) {
  std::weak_ptr<Core> weak = core_;
  core_->post([weak, task] {
    auto core = weak.lock();
    if (!core) return;
    auto transfer = std::make_shared<URLTransfer>(core, task);
    core->transfers_[task->taskIdentifier()] = transfer;
    transfer->start();
  });
}

void URLSessionWorker::cancelTask(std::shared_ptr<URLSessionTask> task, bool produceResumeData,
                                  std::function<void(std::optional<Data>)> resumeDataCompletion) {
  std::weak_ptr<Core> weak = core_;
  core_->post([weak, task, produceResumeData, resumeDataCompletion] {
    auto core = weak.lock();
    if (!core) return;
    auto it = core->transfers_.find(task->taskIdentifier());
    if (it != core->transfers_.end()) {
      auto transfer = it->second;
      transfer->cancel(produceResumeData, resumeDataCompletion);
      return;
    }
    // Never started, or between attempts without a transfer: complete it here.
    if (auto session = core->session()) {
      if (produceResumeData && resumeDataCompletion) {
        session->delegateQueue()->async(
            [resumeDataCompletion] { resumeDataCompletion(std::nullopt); });
      }
      session->deliverCompletion(
          task,
          MakeURLError(kURLErrorCancelled,
                       task->originalRequest().url ? &*task->originalRequest().url : nullptr));
    }
  });
}

namespace {

void StopLoopsAtExit() {
  LiveLoops& live = Live();
  std::unique_lock lock(live.mutex);
  for (URLSessionWorker::Core* core : live.cores) core->stop();
  live.ended.wait_for(lock, kExitWait, [&] { return live.cores.empty(); });
}

}  // namespace

}  // namespace platform
