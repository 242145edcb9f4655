/*
 * Creates the platform clock, which reads the media time of platform::TimeSource in seconds.
 */
#include "renderer/krvx_time.h"

#include "platform/foundation/time_source.h"

namespace krvcore {
namespace renderer {

KRVx_Time* KRVx_Time::CreateTime() { return new ios::KRVx_Time(); }

namespace ios {

double KRVx_Time::CurrentUpTime() const { return platform::TimeSource::mediaTimeSeconds(); }

}  // namespace ios
}  // namespace renderer
}  // namespace krvcore
