/*
 * Keeps the logger's next sequence number and most recent server event id in the platform user
 * defaults under two fixed keys, so a logger made again on the same defaults goes on with the same
 * sequence and prefix.
 */
#include "services/user_event3_logger_defaults.h"

#include "platform/foundation/user_defaults.h"

KRVUserEvent3LoggerDefaults::KRVUserEvent3LoggerDefaults(
    std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

uint32_t KRVUserEvent3LoggerDefaults::nextLoggerSequenceID() {
  // For example, a stored -1 or 4294967296 lies outside 0..UINT32_MAX and reads back as 0.
  const int64_t value = defaults_->integerForKey(kNextSequenceIDKey);
  // A value that is no sequence number (edited or damaged defaults) starts over at 0.
  return value >= 0 && value <= int64_t{UINT32_MAX} ? static_cast<uint32_t>(value) : 0;
}

void KRVUserEvent3LoggerDefaults::setNextLoggerSequenceID(uint32_t sequenceID) {
  defaults_->setInteger(kNextSequenceIDKey, sequenceID);
}

std::optional<std::string> KRVUserEvent3LoggerDefaults::recentServerEventID() {
  return defaults_->stringForKey(kRecentServerEventIDKey);
}

void KRVUserEvent3LoggerDefaults::setRecentServerEventID(
    const std::optional<std::string>& eventID) {
  // No id removes the key instead of storing a value, so recentServerEventID then answers no
  // value.
  if (eventID) {
    defaults_->setString(kRecentServerEventIDKey, *eventID);
  } else {
    defaults_->removeObjectForKey(kRecentServerEventIDKey);
  }
}
