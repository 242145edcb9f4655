/*
 * Keeps one atomic process-wide flag that MarkAsTestProcess sets and IsTestProcess reads from any
 * thread.
 */
#include "platform/foundation/test_environment.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> g_is_test_process{false};
}  // namespace

bool IsTestProcess() { return g_is_test_process.load(std::memory_order_acquire); }

void MarkAsTestProcess() { g_is_test_process.store(true, std::memory_order_release); }

}  // namespace platform
