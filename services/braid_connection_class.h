#pragma once

#include <functional>
#include <memory>
#include <string>

#include "services/braid_connection.h"

// The class-level calls the service graph builds its connection with: the user agent, the
// fetcher service and the connection. An application or a test may put in its own
// (KRVServices::setOverrideConnectionClass) before the graph starts, for instance to wrap the
// connection or change how the fetcher service is made.
struct KRVBRAIDConnectionClass {
  using UserAgentMaker =
      std::function<std::string(std::shared_ptr<platform::Bundle>, const std::string&)>;
  using FetcherServiceMaker =
      std::function<std::shared_ptr<KRVx_QXBSessionFetcherService>(const std::string&)>;
  using ConnectionMaker = std::function<std::shared_ptr<KRVBRAIDConnection>(
      const platform::URL&, std::shared_ptr<const KRVBRAIDClientDescription>,
      std::shared_ptr<KRVBRAIDClientState>, std::shared_ptr<KRVx_QXBSessionFetcherService>,
      std::shared_ptr<KRVTimingClock>)>;

  UserAgentMaker userAgentForBundle = KRVBRAIDConnection::userAgentForBundle;
  FetcherServiceMaker fetcherServiceWithUserAgent = KRVBRAIDConnection::fetcherServiceWithUserAgent;
  ConnectionMaker connectionWithServerURL = KRVBRAIDConnection::connectionWithServerURL;
};
