#include "platform/net/url_session_worker.h"

#include <curl/curl.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>

#include "platform/foundation/thread_name.h"
#include "platform/net/url_error.h"
#include "platform/net/url_session.h"
#include "platform/net/url_session_task.h"
#include "platform/net/url_transfer.h"

namespace platform {

namespace {

// libcurl's global state is set up once per process, before the first handle.
void initializeCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// How long the loop sleeps at most between checks of the transfers' time-outs.
constexpr int kPollMilliseconds = 50;
// How long it sleeps with no transfer: nothing has a time-out then, libcurl's own timers cut
// the wait short, and a posted command wakes it at once, so an idle session costs no wake-ups.
constexpr int kIdlePollMilliseconds = 60'000;

}  // namespace

struct URLSessionWorker::Core : URLTransferHost, std::enable_shared_from_this<Core> {
  Core(std::weak_ptr<URLSession> session, URLSessionConfiguration configuration)
      : session_(std::move(session)), configuration_(std::move(configuration)) {
    initializeCurlOnce();
    multi_ = curl_multi_init();
  }
  ~Core() override { curl_multi_cleanup(multi_); }

  void post(std::function<void()> command) override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      commands_.push_back(std::move(command));
    }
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
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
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
      curl_multi_poll(multi_, nullptr, 0, transfers_.empty() ? kIdlePollMilliseconds : kPollMilliseconds,
                      nullptr);
    }
    for (auto& [identifier, transfer] : transfers_) transfer->abandon();
    transfers_.clear();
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

}  // namespace platform
