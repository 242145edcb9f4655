#include "mapview/api_event_sink.h"

#include <mutex>

#include "platform/foundation/run_loop.h"
#include "services/services.h"

namespace {

std::mutex gSinkMutex;
std::weak_ptr<KRVAPIEventSink>& ActiveSink() {
  static std::weak_ptr<KRVAPIEventSink> sink;
  return sink;
}

}  // namespace

std::shared_ptr<KRVAPIEventSink> KRVAPIEventSink::active() {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  return ActiveSink().lock();
}

void KRVAPIEventSink::setActive(const std::shared_ptr<KRVAPIEventSink>& sink) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  ActiveSink() = sink;
}

void KRVRecordAPIEvent(const std::string& code, int number) {
  // Called outside the lock: the sink may hop threads or register another sink.
  if (std::shared_ptr<KRVAPIEventSink> sink = KRVAPIEventSink::active()) {
    sink->addAPIEvent(code);
    sink->addAPIEventSkylog(number);
    return;
  }
  // Without a sink of its own the map counts on the live service graph, which lives on the main
  // thread like every public entry point that counts.
  if (!platform::RunLoop::isMainThread()) return;
  if (std::shared_ptr<KRVServices> graph = KRVServices::sharedServicesIfActive()) {
    graph->addAPIEvent(code);
    graph->addAPIEventSkylog(number);
  }
}
