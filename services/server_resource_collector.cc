/*
 * Collects resources for a list of URLs. The list is deduplicated into a set, one manager request
 * is issued per URL, and a session object counts the answers and posts the filled map to the
 * handler queue once. Each request callback keeps the session alive through shared_from_this until
 * it answers.
 */
#include "services/server_resource_collector.h"

#include <mutex>

#include "base/internal_report.h"
#include "platform/foundation/dispatch_queue.h"
#include "services/server_resource_manager.h"

namespace {

// One collection: counts the answers still due and hands over the map at the last one.
class KRVServerResourceCollectorSession
    : public std::enable_shared_from_this<KRVServerResourceCollectorSession> {
 public:
  KRVServerResourceCollectorSession(std::shared_ptr<KRVServerResourceManager> manager,
                                    std::set<std::string> URLStrings,
                                    std::shared_ptr<platform::DispatchQueue> handlerQueue,
                                    KRVServerResourceCollector::Handler handler)
      : resourceManager_(std::move(manager)),
        urlStrings_(std::move(URLStrings)),
        handlerQueue_(std::move(handlerQueue)),
        handler_(std::move(handler)) {}

  // start must run only after a shared_ptr owns the session, because the callbacks capture
  // shared_from_this.
  void start() {
    std::lock_guard lock(mutex_);
    if (isStarted_) return;
    isStarted_ = true;
    // An empty list finishes at once and hands the handler an empty map.
    if (urlStrings_.empty()) {
      finishLocked();
      return;
    }
    // The count is set before the first request, so no answer can bring it to zero while requests
    // are still being issued. The mutex is recursive, so an answer delivered on this thread while
    // the lock is held can still take it.
    inflightRequestCount_ = static_cast<int64_t>(urlStrings_.size());
    for (const std::string& url : urlStrings_) {
      resourceManager_->requestResourceWithURLString(
          url, platform::DispatchQueue::global(),
          [self = shared_from_this(), url](std::shared_ptr<KRVServerResource> resource) {
            self->answered(url, std::move(resource));
          });
    }
  }

 private:
  void answered(const std::string& url, std::shared_ptr<KRVServerResource> resource) {
    std::lock_guard lock(mutex_);
    // An answer beyond the expected count is reported and dropped.
    if (inflightRequestCount_ < 1) {
      KRV_REPORT_ERROR_INTERNAL("KRVServerResourceCollector requests and responses not balanced");
      return;
    }
    --inflightRequestCount_;
    resourceMap_[url] = std::move(resource);
    if (inflightRequestCount_ == 0) finishLocked();
  }
  void finishLocked() {
    // The handler and queue are cleared by the first finish, so the handler runs at most once.
    if (!handler_ || !handlerQueue_) return;
    handlerQueue_->async([handler = std::exchange(handler_, nullptr),
                          map = std::exchange(resourceMap_, {})] { handler(map); });
    handlerQueue_.reset();
  }

  std::recursive_mutex mutex_;
  const std::shared_ptr<KRVServerResourceManager> resourceManager_;
  const std::set<std::string> urlStrings_;
  KRVServerResourceCollector::ResourceMap resourceMap_;
  bool isStarted_ = false;
  int64_t inflightRequestCount_ = 0;
  std::shared_ptr<platform::DispatchQueue> handlerQueue_;
  KRVServerResourceCollector::Handler handler_;
};

}  // namespace

void KRVServerResourceCollector::collectResourcesWithURLStrings(
    const std::vector<std::string>& URLStrings,
    std::shared_ptr<platform::DispatchQueue> handlerQueue, Handler handler) {
  auto session = std::make_shared<KRVServerResourceCollectorSession>(
      resourceManager_, std::set<std::string>(URLStrings.begin(), URLStrings.end()),
      std::move(handlerQueue), std::move(handler));
  session->start();
}
