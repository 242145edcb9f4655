#pragma once

#include <memory>

#include "services/user_event3_logger.h"

namespace platform {
class UserDefaults;
}

// The logger's sequence and recent server event id kept in the platform's user defaults, so
// they survive a restart. Never calls back into a logger.
class KRVUserEvent3LoggerDefaults : public KRVLoggerDefaults {
 public:
  static constexpr const char kNextSequenceIDKey[] = "com.orvane.Maps.UE3LoggerNextSequenceID";
  static constexpr const char kRecentServerEventIDKey[] =
      "com.orvane.Maps.UE3LoggerRecentServerEventID";

  explicit KRVUserEvent3LoggerDefaults(std::shared_ptr<platform::UserDefaults> defaults);

  uint32_t nextLoggerSequenceID() override;
  void setNextLoggerSequenceID(uint32_t sequenceID) override;
  std::optional<std::string> recentServerEventID() override;
  void setRecentServerEventID(const std::optional<std::string>& eventID) override;

 private:
  std::shared_ptr<platform::UserDefaults> defaults_;
};
