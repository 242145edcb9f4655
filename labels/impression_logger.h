#pragma once

#include <cstdint>
#include <string>

class KRVUserEvent3Logger;

namespace krvcore {
namespace vector {

// Where a label records that it was seen: by its event id and visual-element code, or by its
// type alone.
class ImpressionLogger {
 public:
  virtual ~ImpressionLogger() = default;
  virtual void AddImpressionEi(const std::string& ei, const std::string& vzc, int32_t ve_type) = 0;
  virtual void AddImpressionVeType(int32_t ve_type) = 0;
};

// The usage logger's current impression set.
class UserEventImpressionLogger : public ImpressionLogger {
 public:
  explicit UserEventImpressionLogger(KRVUserEvent3Logger* logger) : logger_(logger) {}
  void AddImpressionEi(const std::string& ei, const std::string& vzc, int32_t ve_type) override;
  void AddImpressionVeType(int32_t ve_type) override;

 private:
  KRVUserEvent3Logger* const logger_;
};

}  // namespace vector
}  // namespace krvcore
