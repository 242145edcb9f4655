#pragma once

// What the benchmarks of a whole map view share: the demo's map server over the real geodata in
// a child process (as a real server runs elsewhere, so that its threads and memory are not the
// map's), the SDK pointed at it with its caches in a scratch folder, and a map view of the
// demo's camera in a window that waits for its snapshot. The including target defines
// KRV_BENCH_BUNDLE_PARENT; DemoGeodata needs krv_bench_support for KRV_BENCH_NODE_MODULES.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "mapview/map_view.h"
#include "mapview/map_view_delegate.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/directories.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/window.h"
#include "services/services.h"
#include "tileservice/tile_cipher_keys.h"
#include "tileservice/tile_crypt.h"
#include "tools/braid_server/braid_test_server.h"
#include "tools/map_server/map_server.h"
#include "tools/tile_maker/geodata.h"

namespace bench {

// The demo's camera: western Europe at zoom 5.
inline constexpr double kServedLatitude = 47, kServedLongitude = 5;
inline constexpr float kServedZoom = 5;

// A folder of its own under the temporary directory, removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* name) {
    path_ = (std::filesystem::temp_directory_path() / (std::string(name) + ".XXXXXX")).string();
    if (mkdtemp(path_.data()) == nullptr) path_.clear();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A map server in a child process that lives until this object goes (or this process dies),
// over the geodata `load` makes in the child; made tiles are kept in `cacheDirectory` as the
// demo's server keeps them (nowhere when empty).
class ServerProcess {
 public:
  ServerProcess(const std::function<std::shared_ptr<const tile_maker::Geodata>()>& load,
                const std::string& cacheDirectory) {
    int urlPipe[2];
    int lifePipe[2];
    if (pipe(urlPipe) != 0 || pipe(lifePipe) != 0) return;
    child_ = fork();
    if (child_ < 0) return;
    if (child_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      close(urlPipe[0]);
      close(lifePipe[1]);
      // The server enciphers its tiles with the test keys, as the demo's does.
      krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
      map_server::MapServer maps(load(), cacheDirectory);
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
    life_ = lifePipe[1];
    char c;
    while (read(urlPipe[0], &c, 1) == 1 && c != '\n') url_.push_back(c);
    close(urlPipe[0]);
  }
  ~ServerProcess() {
    if (life_ >= 0) close(life_);
    if (child_ > 0) waitpid(child_, nullptr, 0);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // The batch URL; empty when the server did not start.
  const std::string& url() const { return url_; }

 private:
  pid_t child_ = -1;
  int life_ = -1;
  std::string url_;
};

#ifdef KRV_BENCH_NODE_MODULES
// The demo's geodata, read from the project-local npm folder.
inline std::shared_ptr<const tile_maker::Geodata> DemoGeodata() {
  return std::make_shared<const tile_maker::Geodata>(
      tile_maker::Geodata::Load(KRV_BENCH_NODE_MODULES));
}
#endif

// Points the SDK at the server, with its caches and defaults under `dataRoot`.
inline void PointSDKAt(const std::string& batchURL, const std::string& dataRoot) {
  platform::Directories::setRoot(dataRoot);
  krvcore::cachestorage::KRVTileCrypt::LoadKey(KRVx_rwv_k2_bin, KRVx_rwv_k2_bin_len);
  platform::UserDefaults::resetStandardUserDefaults();
  platform::Bundle::setMainBundlePath(KRV_BENCH_BUNDLE_PARENT);
  KRVServices::setDefaultServerURLForTesting(platform::URL::fromString(batchURL));
  KRVServices::setAllowsLoopbackServerURLOverrideForTesting(true);
}

// Seconds on the steady clock since an arbitrary start.
inline double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Hears when the tiles start and finish rendering and when the snapshot is ready.
class TimedReadyDelegate : public KRVMapViewDelegate {
 public:
  void mapViewDidStartTileRendering(KRVMapView&) override {
    if (tilesStarted == 0) tilesStarted = NowSeconds();
  }
  void mapViewDidFinishTileRendering(KRVMapView&) override { tilesFinished = NowSeconds(); }
  void mapViewSnapshotReady(KRVMapView&) override {
    if (!ready) readyAt = NowSeconds();
    ready = true;
  }
  bool ready = false;
  double tilesStarted = 0;
  double tilesFinished = 0;
  double readyAt = 0;
};

// A normal map of the camera in a window of its own.
struct ServedMap {
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<KRVMapView> map;
  std::shared_ptr<TimedReadyDelegate> delegate;

  static ServedMap Make(double widthPoints, double heightPoints, double latitude = kServedLatitude,
                        double longitude = kServedLongitude, float zoom = kServedZoom) {
    ServedMap served;
    const platform::Rect frame{0, 0, widthPoints, heightPoints};
    served.window = platform::Window::create(frame);
    served.map = KRVMapView::mapWithFrame(
        frame, KRVCameraPosition::cameraWithLatitude(latitude, longitude, zoom));
    served.delegate = std::make_shared<TimedReadyDelegate>();
    served.map->setDelegate(served.delegate);
    served.map->setMapType(kKRVTypeNormal);
    served.window->addSubview(served.map);
    served.window->makeKeyAndVisible();
    return served;
  }
  // Runs the main loop until the snapshot is ready; false after the time-out.
  bool WaitReady(double seconds = 120) {
    return platform::RunLoop::main()->runUntil([&] { return delegate->ready; }, seconds);
  }
  void Destroy() {
    if (map) map->removeFromSuperview();
    map.reset();
    window.reset();
    delegate.reset();
  }
};

}  // namespace bench
