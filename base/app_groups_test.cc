/*
 * Checks that the shared group starts at the guessed name, takes each known name, and ignores a
 * null name, an unknown name and a path-like name.
 */
#include "base/app_groups.h"

#include <doctest/doctest.h>

namespace {

TEST_CASE("The shared app group accepts only the known group names") {
  const std::string start = KRVx_YQPAppGroups::sharedAppGroupName();
  CHECK(start == KRVx_YQPAppGroupsHolder::guessApplicationGroup());
  KRVx_YQPAppGroups::setSharedAppGroupName("group.com.orvane.common.enterprise");
  CHECK(KRVx_YQPAppGroups::sharedAppGroupName() == "group.com.orvane.common.enterprise");
  // After each refused value, the enterprise name set above must still stand.
  for (const auto& refused : {std::optional<std::string>{}, std::optional<std::string>{"group.x"},
                              std::optional<std::string>{"../group.com.orvane.common"}}) {
    KRVx_YQPAppGroups::setSharedAppGroupName(refused);
    CHECK(KRVx_YQPAppGroups::sharedAppGroupName() == "group.com.orvane.common.enterprise");
  }
  KRVx_YQPAppGroups::setSharedAppGroupName("group.com.orvane.common");
  CHECK(KRVx_YQPAppGroups::sharedAppGroupName() == "group.com.orvane.common");
  // The holder is process-wide, so the starting name is put back for later tests.
  KRVx_YQPAppGroups::setSharedAppGroupName(start);
}

}  // namespace
