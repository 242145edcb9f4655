#pragma once

// Posted by the network monitor, with the monitor as the object, when the network goes away and
// when it comes back.
inline constexpr const char kKRVNetworkMonitorNetworkLost[] = "kKRVNetworkMonitorNetworkLost";
inline constexpr const char kKRVNetworkMonitorNetworkFound[] = "kKRVNetworkMonitorNetworkFound";
