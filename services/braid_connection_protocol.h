#pragma once

#include <memory>

class KRVBRAIDConnectionRequest;

// What the services that talk to the map server hold of the one server connection. The batch
// connection implements it; requests get it back in their read and write steps and retry
// through it.
class KRVBRAIDConnectionProtocol {
 public:
  virtual ~KRVBRAIDConnectionProtocol() = default;

  // Puts the request into the next batch and starts a POST as needed. Id 0 is ignored.
  virtual void sendRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) = 0;
  // Lets the request ride along in the next batch that has room, without causing one.
  virtual void enqueueRequest(std::shared_ptr<KRVBRAIDConnectionRequest> request) = 0;
};
