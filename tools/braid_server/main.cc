// A local BRAID server for trying the SDK against: answers the cookie and client-properties
// requests and prints each batch it receives. Usage: braid_server [port]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/braid_server/braid_test_server.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : 0;
  braid_server::BraidTestServer server;
  server.start(port);
  std::printf("BRAID server at %s\n", server.batchURL().c_str());
  std::fflush(stdout);
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  size_t reported = 0;
  while (!stopRequested) {
    server.waitForBatchCount(reported + 1, 0.5);
    std::vector<braid_server::Batch> batches = server.batches();
    for (; reported < batches.size(); ++reported) {
      std::string ids;
      for (int id : batches[reported].requestIDs()) ids += " " + std::to_string(id);
      std::printf("batch %zu: version %d, requests%s\n", reported + 1, batches[reported].version,
                  ids.c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
