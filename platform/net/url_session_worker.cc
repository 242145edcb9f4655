#include "platform/net/url_session_worker.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/thread_name.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_exit.h"
#include "platform/net/url_session_task.h"
#include "platform/net/url_transfer.h"

namespace platform {

namespace {

// How long the loop sleeps at most between checks of the transfers' time-outs.
constexpr int kPollMilliseconds = 50;
// How long it sleeps with no transfer: nothing has a time-out then, libcurl's own timers cut
// the wait short, and a posted command wakes it at once, so an idle session costs no wake-ups.
constexpr int kIdlePollMilliseconds = 60'000;

}  // namespace

struct URLSessionWorker::Core : URLTransferHost,
                              URLSessionLoop,
                              std::enable_shared_from_this<Core> {
  Core(std::weak_ptr<URLSession> session, URLSessionConfiguration configuration)
      : session_(std::move(session)), configuration_(std::move(configuration)) {
    InitializeCurlOnce();
    multi_ = curl_multi_init();
    // A session made while the process exits gets a loop that stops at once.
    if (!URLSessionLoopStarted(*this)) stoppedForExit_ = true;
  }
  // Only a loop whose thread could not be made still holds its handle here.
  ~Core() override {
    URLSessionLoopEnded(*this);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
  }

  // Wakes the loop under the mutex: once stopping, the loop frees the handle.
  void post(std::function<void()> command) override {
    std::lock_guard lock(mutex_);
    if (stopping_ || stoppedForExit_) return;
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

  void stopForExit() override {
    std::lock_guard lock(mutex_);
    stoppedForExit_ = true;
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

  // Returns as well when the process's exit has stopped the loop.
  void waitUntilEnded() {
    std::unique_lock lock(mutex_);
    loopEnded_.wait(lock, [this] { return loopDone_; });
  }

  void run() {
    SetCurrentThreadName("URLSession");
    bool stoppedForExit = false;
    for (;;) {
      std::deque<std::function<void()>> commands;
      {
        std::lock_guard lock(mutex_);
        if (stoppedForExit_) {
          stoppedForExit = loopDone_ = true;
          break;
        }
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
      curl_multi_poll(multi_, nullptr, 0, transfers_.empty() ? kIdlePollMilliseconds : kPollMilliseconds,
                      nullptr);
    }
    if (stoppedForExit) {
      // Stopped by the process's exit, which is tearing OpenSSL down: nothing is freed and no
      // call made, and the thread waits here to be taken with the process, keeping all it holds.
      loopEnded_.notify_all();
      URLSessionLoopEnded(*this);
      for (;;) pause();
    }
    for (auto& [identifier, transfer] : transfers_) transfer->abandon();
    transfers_.clear();
    // Everything of libcurl (and the OpenSSL state of its connections) is freed on this thread,
    // before the loop counts as ended for the session's owner and for the process's exit.
    CURLM* multi = nullptr;
    {
      std::lock_guard lock(mutex_);
      multi = std::exchange(multi_, nullptr);
    }
    if (multi != nullptr) curl_multi_cleanup(multi);
    // OpenSSL frees the state it keeps for each thread that used it when the thread ends, under
    // its own locks; the thread ends after the loop counts as ended, so that state goes now.
    OPENSSL_thread_stop();
    {
      std::lock_guard lock(mutex_);
      loopDone_ = true;
    }
    loopEnded_.notify_all();
    URLSessionLoopEnded(*this);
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
  bool stoppedForExit_ = false;
  std::condition_variable loopEnded_;
  bool loopDone_ = false;
  // Touched on the worker thread only.
  std::map<uint64_t, std::shared_ptr<URLTransfer>> transfers_;
  std::vector<uint64_t> ended_;
};

URLSessionWorker::URLSessionWorker(std::weak_ptr<URLSession> session,
                                   const URLSessionConfiguration& configuration)
    : core_(std::make_shared<Core>(std::move(session), configuration)) {
  // Detached: the loop's end is what its owner and the process's exit wait for, and exit may end
  // the loop of a session that is never destroyed, whose thread nobody would join.
  std::thread thread([core = core_] { core->run(); });
  loopThread_ = thread.get_id();
  thread.detach();
}

URLSessionWorker::~URLSessionWorker() {
  core_->stop();
  // The last reference to a session can go away on its own worker thread (inside a callback);
  // the loop then ends by itself once that callback has returned, holding the state it needs.
  if (loopThread_ != std::this_thread::get_id()) core_->waitUntilEnded();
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

}  // namespace platform
