#pragma once

#include "platform/foundation/dispatch_queue.h"

// Whether the calling code runs on a queue labelled like the given one. Only labels are
// compared (as zero-terminated texts), so queues without a label all count as the same queue.
bool KRVIsOnQueue(const platform::DispatchQueue& queue);
