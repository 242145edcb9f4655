// Time to the first complete map: from making the map view of the demo's camera (800 x 600
// points at screen scale 2, as the demo shows it) to its "snapshot ready", in a fresh process
// each time, over the demo's map server in a child process whose tiles are made beforehand (a
// real server has them). Cold: the SDK's caches empty; warm: every tile in the disk caches of an
// earlier run. Each run prints when it reached each step it waits for:
// - graph: the service graph made and its style tables active;
// - first draw: the first frame's first draw call;
// - tiles: the tiles began to render, then all of the view's tiles were drawn (fetched or read
//   from the cache, decoded and built);
// - ready: the snapshot ready (labels placed, the camera idle).
// The baseline, timed in the same run the same way: a fresh process of this program that makes
// a GL context and a framebuffer of the same size and reads back one cleared frame.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/gl_draw_census.h"
#include "bench/label_bench_setup.h"
#include "bench/served_map.h"
#include "mapview/graph_map_view_services.h"
#include "mapview/vector_map_view.h"
#include "tileservice/style_table_service.h"

namespace {

constexpr double kWidthPoints = 800, kHeightPoints = 600;
constexpr int kRuns = 7;
const char* const kSteps[] = {"graph", "first draw", "tiles began", "tiles drawn", "ready"};

// One map in this process; prints "<step> <seconds since the map was made>" per step.
int OneMap(const std::string& url, const std::string& dataRoot) {
  bench::PointSDKAt(url, dataRoot);
  const double made = bench::NowSeconds();
  auto served = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
  double graph = 0, firstDraw = 0;
  const bool ready = platform::RunLoop::main()->runUntil(
      [&] {
        const double now = bench::NowSeconds();
        if (graph == 0) {
          auto styles = KRVGraphMapViewServices::sharedGraphServices()->styleTableService();
          if (styles && styles->hasActiveEpoch()) graph = now;
        }
        if (firstDraw == 0 && bench::Census().drawCalls > 0) firstDraw = now;
        return served.delegate->ready;
      },
      60);
  if (!ready) return 1;
  const auto& d = *served.delegate;
  const double at[] = {graph, firstDraw, d.tilesStarted, d.tilesFinished, d.readyAt};
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    std::printf("%s=%.6f\n", kSteps[i], at[i] > 0 ? at[i] - made : -1.0);
  }
  std::fflush(stdout);
  served.Destroy();
  KRVServices::resetForTest();
  return 0;
}

// A GL context in this process, a framebuffer of the map's pixels and one cleared frame read back.
int Baseline() {
  const double made = bench::NowSeconds();
  auto context = bench::MakeCurrentGLContext();
  if (!context) return 1;
  const int width = static_cast<int>(kWidthPoints * 2), height = static_cast<int>(kHeightPoints * 2);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return 1;
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::printf("ready=%.6f\n", bench::NowSeconds() - made);
  return rgba[0] == 0 ? 1 : 0;
}

// Runs this program with the arguments and reads its "step=seconds" lines; empty on failure.
std::map<std::string, double> Child(const std::string& self, const std::string& arguments) {
  std::map<std::string, double> steps;
  FILE* child = popen(("'" + self + "' " + arguments).c_str(), "r");
  if (child == nullptr) return steps;
  char line[256];
  while (std::fgets(line, sizeof line, child) != nullptr) {
    const char* equals = std::strchr(line, '=');
    if (equals != nullptr) steps[std::string(line, static_cast<size_t>(equals - line))] = std::atof(equals + 1);
  }
  if (pclose(child) != 0) steps.clear();
  return steps;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--one") == 0) return OneMap(argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "--baseline") == 0) return Baseline();
  bench::ScratchFolder serverCache("first_map_bench_server");
  bench::ServerProcess server(bench::DemoGeodata, serverCache.path());
  if (server.url().empty()) {
    std::fprintf(stderr, "first_map_bench: the map server did not start\n");
    return 1;
  }
  const std::string self = argv[0];
  const std::string url = "'" + server.url() + "'";
  // The server makes the view's tiles once, before anything is timed.
  {
    bench::ScratchFolder priming("first_map_bench_priming");
    if (Child(self, "--one " + url + " '" + priming.path() + "'").empty()) {
      std::fprintf(stderr, "first_map_bench: the map was not ready within 60 s\n");
      return 1;
    }
  }
  std::map<std::string, std::vector<double>> cold, warm;
  std::vector<double> baseline;
  for (int run = 0; run < kRuns; ++run) {
    bench::ScratchFolder data("first_map_bench_data");
    const std::string root = " '" + data.path() + "'";
    const auto c = Child(self, "--one " + url + root);
    const auto w = Child(self, "--one " + url + root);
    const auto b = Child(self, "--baseline");
    if (c.empty() || w.empty() || b.empty()) {
      std::fprintf(stderr, "first_map_bench: a run failed\n");
      return 1;
    }
    for (const auto& [step, seconds] : c) cold[step].push_back(seconds);
    for (const auto& [step, seconds] : w) warm[step].push_back(seconds);
    baseline.push_back(b.at("ready"));
  }
  const double floor = Median(baseline);
  std::printf("first complete map: the demo's camera, %.0f x %.0f points at scale 2, medians of %d "
              "fresh processes, seconds from making the map\n",
              kWidthPoints, kHeightPoints, kRuns);
  std::printf("%-14s %9s %9s\n", "step", "cold", "warm");
  for (const char* step : kSteps) {
    std::printf("%-14s %9.3f %9.3f\n", step, Median(cold[step]), Median(warm[step]));
  }
  std::printf("baseline (a new GL context's first cleared frame) %.3f s; ratio cold %.1f, warm %.1f "
              "(targets: cold <= 0.5 s, warm <= 0.25 s)\n",
              floor, Median(cold["ready"]) / floor, Median(warm["ready"]) / floor);
  return 0;
}
