/*
 * Formats a group for logs with its own address, its authorizer's address and its request count.
 */
#include "services/braid_request_group.h"

#include "platform/foundation/text.h"

std::string KRVBRAIDRequestGroup::description() const {
  return platform::StringPrintf(
      "KRVBRAIDRequestGroup %p: auth %p, %zu requests", static_cast<const void*>(this),
      static_cast<const void*>(groupID_.authorizer.get()), requests_.size());
}
