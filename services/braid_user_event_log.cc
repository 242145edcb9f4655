/*
 * Keeps a list of user events in memory and in a protobuf file, and sends them to the server in
 * batches. Each add stamps an event with the clock, prunes events older than the age limit from
 * the front, and schedules one save step on the file-I/O queue; that step sends once the pending
 * list reaches the byte threshold and then rewrites the file. A send moves the pending list into
 * an in-flight batch; a reply clears it, a failure moves it back in front of newer events, and
 * either way the file is rewritten. All state sits under one recursive mutex, which lets saveStep
 * call sendLog while holding it. Each rewrite puts in-flight events before pending ones, so events
 * handed to the server stay on disk until their reply is read.
 */
#include "services/braid_user_event_log.h"

#include <unistd.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/file_io_queue.h"
#include "base/system_clock.h"
#include "platform/foundation/exception.h"
#include "proto/messages/suggest_logging.pb.h"
#include "proto/messages/user_events.pb.h"
#include "proto/pb_mutable_array.h"
#include "proto/proto_files.h"
#include "services/braid_blocks_request.h"
#include "services/braid_connection_protocol.h"
#include "services/braid_request_ids.h"
#include "services/java_data_pb_support.h"

namespace {

// Builds the message form of a list, both for saving it to the file and for measuring its
// serialised size.
std::shared_ptr<KRVx_PXHUserEventRequestProto> RequestWithEvents(
    const std::vector<KRVBRAIDUserEventLog::EventPtr>& events) {
  auto request = KRVx_PXHUserEventRequestProto::message();
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  for (const auto& event : events) array->addObject(event);
  request->setEventArray(array);
  return request;
}

// Keeps each character of text not found in characters; strchr also matches the terminating null,
// so a NUL byte in text is dropped too.
std::string RemovingCharacters(const std::string& text, const char* characters) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (!std::strchr(characters, c)) result.push_back(c);
  }
  return result;
}

// The text a number gives in a data string: integers in full, doubles in their shortest form.
std::string NumberText(const platform::Value& value) {
  // Integers go through to_string so large values stay exact; to_chars without a format gives the
  // shortest text that reads back to the same double, e.g. 2.5 gives "2.5".
  if (value.isInt()) return std::to_string(value.intValue());
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value.doubleValue());
  return std::string(buffer, result.ptr);
}

}  // namespace

std::shared_ptr<KRVBRAIDUserEventLog> KRVBRAIDUserEventLog::create(
    std::shared_ptr<KRVBRAIDConnectionProtocol> connection, std::shared_ptr<TVCSClock> clock,
    std::string storagePath) {
  if (!connection || !clock || storagePath.empty()) return nullptr;
  auto log = std::make_shared<KRVBRAIDUserEventLog>(Passkey{}, std::move(connection),
                                                    std::move(clock), std::move(storagePath));
  std::lock_guard lock(log->mutex_);
  auto saved = std::static_pointer_cast<KRVx_PXHUserEventRequestProto>(
      KRVLoadProto(KRVx_PXHUserEventRequestProto::descriptor(), log->storagePath_));
  // When nothing is loaded or the message has no event array, the log starts empty.
  if (saved && saved->eventArray()) {
    for (const auto& object : saved->eventArray()->objects())
      log->pendingEvents_.push_back(
          std::static_pointer_cast<KRVx_PXHUserEventRequestProto_Event>(object));
  }
  // The file is touched here only when pruning against now minus seven days (604,800,000 ms)
  // dropped something.
  if (!log->pendingEvents_.empty() &&
      PruneOldEventsFromEventArray(log->pendingEvents_,
                                   log->clock_->currentTimeMillis() - kMaxEventAgeMillis)) {
    if (log->pendingEvents_.empty()) {
      // Every loaded event was stale: the file is removed right away on this thread, so it is
      // already gone when create returns.
      unlink(log->storagePath_.c_str());
    } else {
      // The snapshot is taken under the lock, so the scheduled write saves the pruned list as it
      // is now, whatever gets added before the file queue runs.
      auto snapshot = RequestWithEvents(log->pendingEvents_);
      KRVScheduleFileIOBlock(
          [snapshot, path = log->storagePath_] { KRVSaveProto(*snapshot, path); });
    }
  }
  return log;
}

KRVBRAIDUserEventLog::KRVBRAIDUserEventLog(Passkey,
                                           std::shared_ptr<KRVBRAIDConnectionProtocol> connection,
                                           std::shared_ptr<TVCSClock> clock,
                                           std::string storagePath)
    : connection_(std::move(connection)),
      clock_(std::move(clock)),
      storagePath_(std::move(storagePath)) {}

// Assumes the oldest events are at the front: it stops at the first event not older than the
// cutoff and erases the run before it in one step. A negative cutoff, e.g. a clock reading under
// seven days, gives limit 0, and since times are unsigned nothing is dropped.
bool KRVBRAIDUserEventLog::PruneOldEventsFromEventArray(std::vector<EventPtr>& events,
                                                        int64_t cutoff) {
  const uint64_t limit = cutoff < 0 ? 0 : static_cast<uint64_t>(cutoff);
  size_t dropped = 0;
  while (dropped < events.size() && events[dropped]->referenceTimeMs() < limit) ++dropped;
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(dropped));
  return dropped > 0;
}

void KRVBRAIDUserEventLog::addEventType(int32_t type, const std::string& status,
                                        const std::string& dataString) {
  internalAddEventType(type, status, dataString, nullptr);
}

void KRVBRAIDUserEventLog::addEventTypeWithDataFormat(int32_t type, const std::string& status,
                                                      const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // A va_list can be read only once, so the length is measured on a copy with a null buffer, and
  // the text is then formatted from the original.
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length (a format error) or empty text leaves data empty, so the event gets no data
  // field.
  std::string data(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  // size() + 1 lets vsnprintf write its closing null into the string's own terminator, so no byte
  // of the text is cut.
  if (length > 0) std::vsnprintf(data.data(), data.size() + 1, format, args);
  va_end(args);
  internalAddEventType(type, status, data, nullptr);
}

void KRVBRAIDUserEventLog::addEventTypeWithTupleValuesAndKeys(
    int32_t type, const std::string& status,
    std::initializer_list<std::optional<platform::Value>> valuesAndKeys) {
  std::string data;
  // Walks pairs: the loop ends when a value slot is absent, and the iterator moves twice per pair.
  // Example: {"v1", "k1", 2.5, "k2", absent} gives "|k1=v1|k2=2.5|".
  for (auto it = valuesAndKeys.begin(); it != valuesAndKeys.end() && it->has_value(); ++it) {
    const platform::Value& value = **it;
    ++it;
    // A value with no key after it throws before any event is added, so a bad call leaves the log
    // unchanged.
    if (it == valuesAndKeys.end() || !it->has_value()) {
      throw platform::Exception(platform::kInvalidArgumentException, "Got a nil key");
    }
    KRVAppendUserEventTupleToDataString((*it)->stringValue(), value, data);
  }
  internalAddEventType(type, status, data, nullptr);
}

void KRVBRAIDUserEventLog::addEventTypeWithTupleDictionary(
    int32_t type, const std::string& status, const platform::Value::Dictionary& tuples) {
  std::string data;
  for (const auto& [key, value] : tuples) KRVAppendUserEventTupleToDataString(key, value, data);
  internalAddEventType(type, status, data, nullptr);
}

void KRVBRAIDUserEventLog::addSuggestLogEvent(std::shared_ptr<KRVx_PXHMapsSuggestLog> suggestLog) {
  // Empty status and data leave both fields unset; the event carries only the suggest log, under
  // type 73.
  internalAddEventType(kSuggestLogEventType, {}, {}, std::move(suggestLog));
}

void KRVBRAIDUserEventLog::internalAddEventType(
    int32_t type, const std::string& status, const std::string& data,
    std::shared_ptr<KRVx_PXHMapsSuggestLog> suggestLog) {
  // The event is built outside the lock; the time is read once so the stamp and the prune below
  // use the same now.
  const int64_t now = clock_->currentTimeMillis();
  auto event = KRVx_PXHUserEventRequestProto_Event::message();
  event->setType(type);
  event->setReferenceTimeMs(static_cast<uint64_t>(now));
  if (!status.empty()) event->setStatus(status);
  if (!data.empty()) event->setData_p(data);
  if (suggestLog) event->setMapsSuggestLog(std::move(suggestLog));
  std::lock_guard lock(mutex_);
  // Pruning before the push keeps the list oldest first, which the front-only prune relies on.
  PruneOldEventsFromEventArray(pendingEvents_, now - kMaxEventAgeMillis);
  pendingEvents_.push_back(std::move(event));
  // Coalesces saves: any number of adds before the file queue runs lead to one saveStep. The step
  // holds a strong reference, so the log lives until it has run.
  if (savePending_) return;
  savePending_ = true;
  KRVScheduleFileIOBlock([self = shared_from_this()] { self->saveStep(); });
}

void KRVBRAIDUserEventLog::saveStep() {
  std::lock_guard lock(mutex_);
  savePending_ = false;
  if (pendingEvents_.empty()) return;
  // Only pending events count toward the threshold; in-flight ones are already out.
  const uint64_t size = RequestWithEvents(pendingEvents_)->serializedSize();
  // sendLog re-locks the recursive mutex and may move pending events into flight; the write below
  // still saves them. If a batch is already out, sendLog does nothing and the list just waits.
  if (!sendingSuspended_ && size >= kSendThresholdBytes) sendLog();
  writeFileLocked();
}

void KRVBRAIDUserEventLog::writeFileLocked() {
  // In-flight first, then pending, the same order batchFailed restores. The caller must hold the
  // mutex.
  std::vector<EventPtr> all = inFlightEvents_;
  all.insert(all.end(), pendingEvents_.begin(), pendingEvents_.end());
  if (all.empty()) {
    unlink(storagePath_.c_str());
  } else {
    KRVSaveProto(*RequestWithEvents(all), storagePath_);
  }
}

void KRVBRAIDUserEventLog::sendLog() {
  std::lock_guard lock(mutex_);
  // One batch at a time: the next goes once the server has answered the one out.
  if (sendingSuspended_ || pendingEvents_.empty() || inFlightBatch_ != 0) return;
  const int64_t now = clock_->currentTimeMillis();
  // If pruning empties the list, the file is rewritten instead of sending an empty batch; with no
  // batch out, that removes it.
  if (PruneOldEventsFromEventArray(pendingEvents_, now - kMaxEventAgeMillis) &&
      pendingEvents_.empty()) {
    writeFileLocked();
    return;
  }

  auto message = KRVx_PXHUserEventRequestProto::message();
  message->setUploadTimeMs(static_cast<uint64_t>(now));
  auto array = KRVx_PBMutableArray::arrayWithValueType(KRVx_PBArrayValueTypeObject);
  // previous starts at 0, but the i > 0 check makes the first event always keep its full time.
  uint64_t previous = 0;
  for (size_t i = 0; i < pendingEvents_.size(); ++i) {
    const EventPtr& event = pendingEvents_[i];
    const uint64_t reference = event->referenceTimeMs();
    const uint64_t difference = reference - previous;
    // reference >= previous guards the unsigned subtraction, which for an event dated before the
    // one ahead would wrap to a huge difference. Example: 250 ms after the previous event gives
    // delta 2 (units of 100 ms, remainder dropped); 6,999,750 ms is over the limit, so that event
    // keeps its full time. The limit over 100 is 65,535.
    if (i > 0 && reference >= previous && difference <= kMaxTimeDeltaMillis) {
      // A copy carries the delta, so the stored event keeps its reference time for the file and
      // for a later resend.
      auto sent = event->copy();
      sent->setHasReferenceTimeMs(false);
      sent->setTimeDelta(static_cast<uint32_t>(difference / 100));
      array->addObject(sent);
    } else {
      array->addObject(event);
    }
    previous = reference;
  }
  message->setEventArray(array);

  // Batch numbers start at 1, so an inFlightBatch_ of 0 means no batch is out.
  const uint64_t batch = nextBatch_++;
  // The handlers hold the log weakly, so a queued request does not keep it alive; once the log is
  // gone they do nothing.
  std::weak_ptr<KRVBRAIDUserEventLog> weak = weak_from_this();
  auto request = KRVBRAIDBlocksRequest::requestWithID(
      kKRVBRAIDRequestIDPendingUserEvents,
      [message](krvcore::utils::JavaDataOutput& writer) {
        krvcore::braid::JavaDataOutputPBSupport(&writer).WriteProtocolBuffer(*message);
      },
      [weak, batch](krvcore::utils::JavaDataInput&) {
        if (auto self = weak.lock()) self->batchAnswered(batch);
        return true;
      });
  request->setAsyncRequestFailedHandler([weak, batch](const platform::Error&) {
    if (auto self = weak.lock()) self->batchFailed(batch);
  });
  // A moved-from vector is left in an unspecified state, hence the clear.
  inFlightEvents_ = std::move(pendingEvents_);
  pendingEvents_.clear();
  // State is set before sendRequest, so a reply delivered from inside sendRequest on this thread
  // finds its batch; the recursive mutex allows that re-entry.
  inFlightBatch_ = batch;
  connection_->sendRequest(request);
}

void KRVBRAIDUserEventLog::batchAnswered(uint64_t batch) {
  std::lock_guard lock(mutex_);
  // A number that does not match the batch out is stale and ignored.
  if (batch != inFlightBatch_) return;
  inFlightEvents_.clear();
  inFlightBatch_ = 0;
  // The file now holds only what is still pending, or goes.
  KRVScheduleFileIOBlock([self = shared_from_this()] {
    std::lock_guard lock(self->mutex_);
    self->writeFileLocked();
  });
}

void KRVBRAIDUserEventLog::batchFailed(uint64_t batch) {
  std::lock_guard lock(mutex_);
  if (batch != inFlightBatch_) return;
  // Not retried at once (the network may be gone): the events wait in front of the newer ones
  // for the next send.
  inFlightEvents_.insert(inFlightEvents_.end(), pendingEvents_.begin(), pendingEvents_.end());
  // The failed batch goes in front of whatever was added meanwhile, keeping the list oldest first.
  pendingEvents_ = std::move(inFlightEvents_);
  inFlightEvents_.clear();
  inFlightBatch_ = 0;
  // The returned events may have aged past seven days while out, so they are pruned again.
  PruneOldEventsFromEventArray(pendingEvents_, clock_->currentTimeMillis() - kMaxEventAgeMillis);
  KRVScheduleFileIOBlock([self = shared_from_this()] {
    std::lock_guard lock(self->mutex_);
    self->writeFileLocked();
  });
}

void KRVBRAIDUserEventLog::suspendSending() {
  std::lock_guard lock(mutex_);
  sendingSuspended_ = true;
}

void KRVBRAIDUserEventLog::resumeSending() {
  std::lock_guard lock(mutex_);
  sendingSuspended_ = false;
}

bool KRVBRAIDUserEventLog::sendingSuspended() const {
  std::lock_guard lock(mutex_);
  return sendingSuspended_;
}

std::vector<KRVBRAIDUserEventLog::EventPtr> KRVBRAIDUserEventLog::pendingEvent() const {
  std::lock_guard lock(mutex_);
  return pendingEvents_;
}

// Keys lose '|' and '=' so they can neither end a tuple nor split key from value; values lose only
// '|', so "a=b" stays.
std::string KRVSanitizedKeyForUserEventTuple(const std::string& key) {
  return RemovingCharacters(key, "|=");
}

std::string KRVSanitizedValueForUserEventTuple(const std::string& value) {
  return RemovingCharacters(value, "|");
}

void KRVAppendUserEventTupleToDataString(const std::string& key, const platform::Value& value,
                                         std::string& dataString) {
  // The leading "|" is written even when the key turns out empty below, so a first tuple with an
  // empty key leaves just "|".
  if (dataString.empty()) dataString = "|";
  const std::string sanitizedKey = KRVSanitizedKeyForUserEventTuple(key);
  std::optional<std::string> valueText;
  // Strings are checked first; a value that is none of string, number or bool, e.g. null, gives
  // "key|" with no "=".
  if (const std::string* text = value.asString()) {
    valueText = KRVSanitizedValueForUserEventTuple(*text);
  } else if (value.isNumber()) {
    valueText = NumberText(value);
  } else if (value.isBool()) {
    valueText = value.boolValue() ? "1" : "0";
  }
  if (sanitizedKey.empty()) return;
  dataString += sanitizedKey;
  if (valueText) dataString += "=" + *valueText;
  dataString += "|";
}
