/*
 * Passes each impression straight to the user event logger, one call per impression, with its
 * arguments unchanged.
 */
#include "labels/impression_logger.h"

#include "services/user_event3_logger.h"

namespace krvcore {
namespace vector {

void UserEventImpressionLogger::AddImpressionEi(const std::string& ei, const std::string& vzc,
                                                int32_t ve_type) {
  logger_->addImpressionEi(ei, vzc, ve_type);
}

void UserEventImpressionLogger::AddImpressionVeType(int32_t ve_type) {
  logger_->addImpressionVeType(ve_type);
}

}  // namespace vector
}  // namespace krvcore
