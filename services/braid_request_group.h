#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fetcher/fetcher_authorization_protocol.h"
#include "services/braid_connection_request.h"

// Which requests may share a POST: those with the same authorizer object and the same X-Geo
// version (a batch partition number).
struct KRVBRAIDRequestGroupID {
  std::shared_ptr<QXBFetcherAuthorizationProtocol> authorizer;
  int64_t XGeoVersion = 0;

  bool operator==(const KRVBRAIDRequestGroupID& other) const {
    return authorizer == other.authorizer && XGeoVersion == other.XGeoVersion;
  }
  size_t hash() const { return static_cast<size_t>(XGeoVersion); }
};

// The requests of one group waiting for a POST, in arrival order, and the number of POSTs
// started for the group whose bodies have not yet taken their requests.
class KRVBRAIDRequestGroup {
 public:
  explicit KRVBRAIDRequestGroup(KRVBRAIDRequestGroupID groupID) : groupID_(std::move(groupID)) {}

  const KRVBRAIDRequestGroupID& groupID() const { return groupID_; }
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>>& requests() { return requests_; }
  const std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>>& requests() const {
    return requests_;
  }
  int64_t prePostConnectionCount() const { return prePostConnectionCount_; }
  void setPrePostConnectionCount(int64_t count) { prePostConnectionCount_ = count; }

  // "KRVBRAIDRequestGroup <address>: auth <address>, <n> requests". The authorizer's e-mail
  // address stays out: descriptions end up in logs.
  std::string description() const;

 private:
  KRVBRAIDRequestGroupID groupID_;
  std::vector<std::shared_ptr<KRVBRAIDConnectionRequest>> requests_;
  int64_t prePostConnectionCount_ = 0;
};
