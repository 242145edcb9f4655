// What an idle map costs: a 320 x 320 normal map at zoom 4 over the demo's map server on
// loopback (a small island made by the tile maker), once it reported its snapshot ready with a
// still camera. The server runs in a child process, as a real map server would run elsewhere, so
// its connection threads are not counted as the map's. Process CPU time (user and system) over 5 s of the main loop running, for:
// - baseline: the same process before any map exists, its main loop running;
// - ticking: the map with its display link kept awake (no idle check), as before;
// - idle: the map as it is, its display link asleep while nothing is pending.
// Prints each as a share of one core, the ratios to the baseline, and the renderer's frame rate.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "fetcher/session_fetcher.h"
#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "mapview/vector_map_view.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "renderer/display_link.h"
#include "renderer/shared_display_link.h"
#include "services/services.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/tile_maker_test_support.h"

namespace {

constexpr double kSeconds = 5;
constexpr double kSettleSeconds = 5;

class ReadyDelegate : public KRVMapViewDelegate {
 public:
  void mapViewSnapshotReady(KRVMapView&) override { ready = true; }
  bool ready = false;
};

double ProcessCPUSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core the process used while its main loop ran that long.
double CoreShareOverRun(const char* phase) {
  // Marks the phase on stderr so that a profiler run beside the bench can tell them apart.
  std::fprintf(stderr, "idle_map_bench: measuring %s\n", phase);
  const double before = ProcessCPUSeconds();
  platform::RunLoop::main()->runFor(kSeconds);
  return (ProcessCPUSeconds() - before) / kSeconds;
}

// Forks a child that serves the island until the pipe to it closes (or this process dies) and
// answers its batch URL, or "" when the child could not start.
std::string StartServerProcess(pid_t& child, int& keepAlive) {
  int urlPipe[2];
  int lifePipe[2];
  if (pipe(urlPipe) != 0 || pipe(lifePipe) != 0) return "";
  child = fork();
  if (child < 0) return "";
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(urlPipe[0]);
    close(lifePipe[1]);
    map_server::MapServer maps(tile_maker::Island(3), "");
    braid_server::BraidTestServer server;
    maps.install(server);
    server.start();
    const std::string url = server.batchURL() + "\n";
    if (write(urlPipe[1], url.data(), url.size()) != static_cast<ssize_t>(url.size())) _exit(1);
    char byte;
    while (read(lifePipe[0], &byte, 1) > 0) {
    }
    _exit(0);
  }
  close(urlPipe[1]);
  close(lifePipe[0]);
  keepAlive = lifePipe[1];
  std::string url;
  char c;
  while (read(urlPipe[0], &c, 1) == 1 && c != '\n') url.push_back(c);
  close(urlPipe[0]);
  return url;
}

}  // namespace

int main() {
  // The SDK's caches and defaults go to a scratch folder, removed at the end.
  std::string scratch = (std::filesystem::temp_directory_path() / "idle_map_bench.XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    std::fprintf(stderr, "idle_map_bench: no scratch folder\n");
    return 1;
  }
  platform::Directories::setRoot(scratch);
  krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
  pid_t serverProcess = -1;
  int serverLife = -1;
  const std::string batchURL = StartServerProcess(serverProcess, serverLife);
  if (batchURL.empty()) {
    std::fprintf(stderr, "idle_map_bench: the map server did not start\n");
    return 1;
  }
  platform::UserDefaults::resetStandardUserDefaults();
  platform::Bundle::setMainBundlePath(KRV_BENCH_BUNDLE_PARENT);
  KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(batchURL));
  KRVServices::setAllowsLoopbackServerURLOverrideForTesting(true);

  const double baseline = CoreShareOverRun("the baseline");

  constexpr double kSize = 320;
  auto window = platform::Window::create({0, 0, kSize, kSize});
  auto map = KRVMapView::mapWithFrame({0, 0, kSize, kSize},
                                      KRVCameraPosition::cameraWithLatitude(0, 0, 4.0f));
  auto delegate = std::make_shared<ReadyDelegate>();
  map->setDelegate(delegate);
  map->setMapType(kKRVTypeNormal);
  window->addSubview(map);
  window->makeKeyAndVisible();
  if (!platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, 60)) {
    std::fprintf(stderr, "idle_map_bench: the map was not ready within 60 s\n");
    return 1;
  }
  // Settled: labels placed, the last frames drawn.
  platform::RunLoop::main()->runFor(kSettleSeconds);

  const double idle = CoreShareOverRun("the idle map");
  const bool asleep = KRVSharedDisplayLink()->isAsleep();
  const double idleRate = map->mapView()->renderer()->framesPerSecond();

  map->mapView()->setIdleCheck(nullptr);
  KRVDisplayLink::WakeAll();
  const double ticking = CoreShareOverRun("the ticking map");

  std::printf("idle map, process CPU over %.0f s of the main loop, share of one core\n", kSeconds);
  std::printf("  baseline (no map)      %7.3f %%\n", baseline * 100);
  std::printf("  map, link kept ticking %7.3f %%  ratio %6.2f\n", ticking * 100,
              baseline > 0 ? ticking / baseline : 0.0);
  std::printf("  map, link asleep       %7.3f %%  ratio %6.2f  (asleep: %s, frames/s %.1f)\n",
              idle * 100, baseline > 0 ? idle / baseline : 0.0, asleep ? "yes" : "no", idleRate);
  std::printf("  the idle map's own cost %6.3f %% of a core (target < 0.2 %%)\n",
              (idle - baseline) * 100);
  map->removeFromSuperview();
  map.reset();
  KRVServices::resetForTest();
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  close(serverLife);
  waitpid(serverProcess, nullptr, 0);
  return 0;
}
