#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The application group whose shared user defaults the maker's libraries use.
class KRVx_YQPAppGroupsHolder {
 public:
  static constexpr const char kCommonGroup[] = "group.com.orvane.common";
  static constexpr const char kEnterpriseGroup[] = "group.com.orvane.common.enterprise";

  // Made once, starting from guessApplicationGroup().
  static KRVx_YQPAppGroupsHolder& sharedInstance();

  // The enterprise group when the main bundle's identifier marks an enterprise build, else the
  // common group.
  static std::string guessApplicationGroup();

  std::string sharedAppGroupName() const;
  // Accepts only the two known group names; anything else leaves the name unchanged.
  void setSharedAppGroupName(const std::optional<std::string>& name);

 private:
  KRVx_YQPAppGroupsHolder();

  mutable std::mutex mutex_;
  std::string sharedAppGroupName_;
};

class KRVx_YQPAppGroups {
 public:
  static std::string sharedAppGroupName();
  static void setSharedAppGroupName(const std::optional<std::string>& name);
};
