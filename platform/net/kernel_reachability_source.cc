/*
 * Gives reachability flags by resolving a host and asking the kernel which source address it would
 * use to reach each address, then naming the interface that owns it. A route sets Reachable, and a
 * cellular interface also sets IsWWAN. Listening starts a Monitor thread that polls a netlink
 * route socket and an eventfd; each netlink wake-up drains every pending message and calls
 * notifyChange once. Stopping writes to the eventfd to end the thread, then joins it, or detaches
 * it when stop runs on that thread.
 */
#include "platform/net/kernel_reachability_source.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/foundation/thread_name.h"
#include "platform/net/network_interface.h"

namespace platform {

namespace {

// The interface whose address the kernel chose as the source for reaching the address, or
// nothing when it has no route.
std::optional<std::string> routeInterface(const sockaddr* address, socklen_t length) {
  // connect on a datagram socket only picks a route and source address; it fails when the kernel
  // has no route, which leaves result empty.
  int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> result;
  sockaddr_storage source{};
  socklen_t sourceLength = sizeof(source);
  if (::connect(fd, address, length) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&source), &sourceLength) == 0) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // Entries with no address or of the other family are skipped; IPv4 compares the 32-bit
        // address, IPv6 the full 16 bytes.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != source.ss_family) continue;
        bool same = source.ss_family == AF_INET
                        ? reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr ==
                              reinterpret_cast<sockaddr_in*>(&source)->sin_addr.s_addr
                        : std::memcmp(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr,
                                      &reinterpret_cast<sockaddr_in6*>(&source)->sin6_addr,
                                      sizeof(in6_addr)) == 0;
        if (same) {
          result = entry->ifa_name;
          break;
        }
      }
      freeifaddrs(list);
    }
    // A source address on no listed interface still means a route.
    if (!result) result = "";
  }
  ::close(fd);
  return result;
}

uint32_t flagsForInterface(const std::optional<std::string>& interface) {
  if (!interface) return 0;
  uint32_t flags = kReachabilityReachable;
  if (KernelReachabilitySource::isCellularInterfaceName(*interface)) flags |= kReachabilityIsWWAN;
  return flags;
}

}  // namespace

struct KernelReachabilitySource::Monitor {
  int netlink = -1;
  int wake = -1;

  ~Monitor() {
    if (netlink >= 0) ::close(netlink);
    if (wake >= 0) ::close(wake);
  }

  void run(KernelReachabilitySource* source) {
    SetCurrentThreadName("Reachability");
    pollfd fds[2] = {{netlink, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on the eventfd means stop was requested.
      if (fds[1].revents) return;
      if (fds[0].revents & POLLIN) {
        // One report for everything the kernel said since the last one.
        char buffer[8192];
        while (::recv(netlink, buffer, sizeof(buffer), MSG_DONTWAIT) > 0) {
        }
        source->notifyChange();
      } else if (fds[0].revents) {
        return;
      }
    }
  }
};

KernelReachabilitySource::KernelReachabilitySource() = default;

KernelReachabilitySource::~KernelReachabilitySource() { changeListeningDidStop(); }

bool KernelReachabilitySource::isCellularInterfaceName(const std::string& name) {
  return NetworkInterfaceKindForName(name) == NetworkInterfaceKind::Cellular;
}

uint32_t KernelReachabilitySource::flagsForHostName(const std::string& host) {
  std::string name = host;
  // Strips the brackets of an IPv6 literal, e.g. "[::1]" becomes "::1"; "[]" is left as is because
  // it needs more than two characters.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']')
    name = name.substr(1, name.size() - 2);
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* results = nullptr;
  if (getaddrinfo(name.c_str(), "9", &hints, &results) != 0) return 0;
  uint32_t flags = 0;
  // Addresses are tried in resolver order, and the loop stops at the first one that has a route.
  for (addrinfo* entry = results; entry && !flags; entry = entry->ai_next) {
    flags = flagsForInterface(routeInterface(entry->ai_addr, entry->ai_addrlen));
  }
  freeaddrinfo(results);
  return flags;
}

uint32_t KernelReachabilitySource::flagsForZeroAddress(bool ipv6) {
  // Documentation addresses: the look-up follows the default route and nothing is sent.
  std::optional<std::string> interface;
  if (ipv6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(9);
    inet_pton(AF_INET6, "2001:db8::1", &address.sin6_addr);
    interface = routeInterface(reinterpret_cast<sockaddr*>(&address), sizeof(address));
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &address.sin_addr);
    interface = routeInterface(reinterpret_cast<sockaddr*>(&address), sizeof(address));
  }
  // A default route through loopback counts as no network.
  if (interface && *interface == "lo") return 0;
  return flagsForInterface(interface);
}

std::optional<std::vector<NetworkInterface>> KernelReachabilitySource::interfaces() {
  return NetworkInterface::systemInterfaces();
}

void KernelReachabilitySource::changeListeningDidStart() {
  std::lock_guard lock(mutex_);
  // A second start while a monitor runs does nothing.
  if (monitor_) return;
  auto monitor = std::make_shared<Monitor>();
  monitor->netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  monitor->wake = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups =
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  // On failure the local monitor's destructor closes whichever descriptors did open.
  if (monitor->netlink < 0 || monitor->wake < 0 ||
      ::bind(monitor->netlink, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    // Without the kernel's reports, reachability is still evaluated when watching starts.
    return;
  }
  monitor_ = monitor;
  // The thread holds its own shared reference to the monitor, so the descriptors stay open until
  // run returns, even after stop has cleared monitor_.
  thread_ = std::thread([this, monitor] { monitor->run(this); });
}

void KernelReachabilitySource::changeListeningDidStop() {
  std::shared_ptr<Monitor> monitor;
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    monitor = std::move(monitor_);
    thread = std::move(thread_);
  }
  if (!monitor) return;
  uint64_t one = 1;
  (void)!::write(monitor->wake, &one, sizeof(one));
  // When stop is reached from notifyChange on the monitor thread itself, joining would wait on
  // itself. The thread is detached instead and exits once run sees the eventfd wake.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else if (thread.joinable()) {
    thread.join();
  }
}

}  // namespace platform
