/*
 * Routes developer messages through one optional process-wide handler, held in a mutex-guarded
 * slot, and falls back to the log sink.
 */
#include "services/developer_message.h"

#include <memory>
#include <mutex>
#include <utility>

#include "platform/foundation/log_sink.h"

namespace {

struct HandlerSlot {
  std::mutex mutex;
  std::shared_ptr<const KRVDeveloperMessageHandler> handler;
};

HandlerSlot& MessageHandlerSlot() {
  static HandlerSlot* slot = new HandlerSlot;
  return *slot;
}

}  // namespace

void KRVLogDeveloperMessageImpl(const std::string& message) {
  std::shared_ptr<const KRVDeveloperMessageHandler> handler;
  {
    std::lock_guard<std::mutex> lock(MessageHandlerSlot().mutex);
    // The copied shared pointer keeps the handler alive for this call even if another thread
    // replaces it meanwhile.
    handler = MessageHandlerSlot().handler;
  }
  // The handler runs outside the lock, so it may log developer messages itself.
  if (handler && (*handler)(message)) return;
  platform::LogSink::Log(message);
}

void KRVLogDeveloperMessageSetTestingHandler(KRVDeveloperMessageHandler handler) {
  std::lock_guard<std::mutex> lock(MessageHandlerSlot().mutex);
  MessageHandlerSlot().handler =
      handler ? std::make_shared<const KRVDeveloperMessageHandler>(std::move(handler)) : nullptr;
}
