// What a live map holds: the resident memory of this process at start (the baseline), once the
// service graph is ready, with one ready map of the demo's camera (1024 x 768 points at screen
// scale 2) over the demo's map server (in a child process, so that its memory is not the
// map's), with a second ready map, after both are destroyed, and after 40 more cycles of making
// a map, waiting for it and destroying it. At each stage the breakdown of where the memory is:
// the GL's buffers, textures and renderbuffers by kind (tallied as the program hands them to
// the GL), the allocator's bytes in use, the threads, the GL contexts of the context pool (each
// holds driver state of its own), and the resident bytes of the process's mappings by file
// (fonts, ICU data, the GL driver) and anonymous memory.

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io_queue.h"
#include "bench/gl_memory_census.h"
#include "bench/served_map.h"
#include "mapview/graph_map_view_services.h"
#include "renderer/gl_context_pool.h"
#include "tileservice/style_table_service.h"

namespace {

constexpr double kWidthPoints = 1024, kHeightPoints = 768;
constexpr int kCycles = 40;
constexpr double kMiB = 1024.0 * 1024.0;

// The process's resident bytes by mapping: "[anon]" for anonymous memory and the heap, else the
// mapped file's name.
std::map<std::string, uint64_t> ResidentByMapping() {
  std::map<std::string, uint64_t> bytes;
  std::ifstream smaps("/proc/self/smaps");
  std::string line, current = "[anon]";
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < 16) {
      // Address range, permissions, offset, device, inode, then the path when there is one.
      std::istringstream fields(line);
      std::string range, perms, offset, device, inode, path;
      fields >> range >> perms >> offset >> device >> inode;
      std::getline(fields >> std::ws, path);
      if (path.empty() || path == "[heap]" || path.starts_with("[anon")) {
        current = "[anon]";
      } else if (path.starts_with("[")) {
        current = path;
      } else {
        current = std::filesystem::path(path).filename().string();
      }
    } else if (line.starts_with("Rss:")) {
      uint64_t kilobytes = 0;
      std::sscanf(line.c_str(), "Rss: %lu kB", &kilobytes);
      bytes[current] += kilobytes * 1024;
    }
  }
  return bytes;
}

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
}

struct Stage {
  std::string name;
  uint64_t resident = 0;
};

// The stage's total and its breakdown; the context pool's count once the graph has made the
// pool (asking for it earlier would make it).
Stage Measure(const char* name, bool poolMade = true) {
  // Frees what the allocator keeps of freed memory, so that resident bytes are what is held.
  malloc_trim(0);
  const auto mappings = ResidentByMapping();
  uint64_t total = 0;
  for (const auto& [mapping, bytes] : mappings) total += bytes;
  std::printf("%-28s resident %7.1f MiB\n", name, total / kMiB);
  const struct mallinfo2 heap = mallinfo2();
  std::printf("    allocator in use %.1f MiB, threads %zu", heap.uordblks / kMiB, ThreadCount());
  if (poolMade) {
    std::printf(", GL contexts in the pool %d",
                krvcore::renderer::GLContextPool::GetGLContextPool()->GetNumAllocatedContexts());
  }
  std::printf("\n");
  for (const auto& [kind, figures] : bench::MemoryCensus().ByKind()) {
    std::printf("    GL %-40s %5llu names %7.2f MiB\n", kind.c_str(),
                static_cast<unsigned long long>(figures.first), figures.second / kMiB);
  }
  std::vector<std::pair<uint64_t, std::string>> largest;
  for (const auto& [mapping, bytes] : mappings) largest.push_back({bytes, mapping});
  std::sort(largest.rbegin(), largest.rend());
  std::printf("    resident by mapping:");
  for (size_t i = 0; i < std::min<size_t>(8, largest.size()); ++i) {
    std::printf(" %s %.1f MiB%s", largest[i].second.c_str(), largest[i].first / kMiB,
                i + 1 < std::min<size_t>(8, largest.size()) ? "," : "\n");
  }
  std::fflush(stdout);
  return {name, total};
}

// Lets the main loop run what releasing the maps queued (GL objects go on the main queue).
void Settle() { platform::RunLoop::main()->runFor(1); }

}  // namespace

int main() {
  bench::ScratchFolder serverCache("map_memory_bench_server");
  bench::ServerProcess server(bench::DemoGeodata, serverCache.path());
  bench::ScratchFolder data("map_memory_bench_data");
  if (server.url().empty() || data.path().empty()) {
    std::fprintf(stderr, "map_memory_bench: the map server did not start\n");
    return 1;
  }
  std::printf("map memory: the demo's map, %.0f x %.0f points at scale 2\n", kWidthPoints,
              kHeightPoints);
  const Stage start = Measure("start", false);

  bench::PointSDKAt(server.url(), data.path());
  auto services = KRVGraphMapViewServices::sharedGraphServices();
  auto styles = services->styleTableService();
  if (!styles || !platform::RunLoop::main()->runUntil(
                     [&] { return styles->enabled() && styles->hasActiveEpoch(); }, 60)) {
    std::fprintf(stderr, "map_memory_bench: the graph's style tables did not arrive\n");
    return 1;
  }
  Settle();
  const Stage graph = Measure("graph ready");

  auto first = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
  if (!first.WaitReady()) return 1;
  Settle();
  const Stage one = Measure("one map ready");
  auto second = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
  if (!second.WaitReady()) return 1;
  Settle();
  const Stage two = Measure("two maps ready");
  first.Destroy();
  second.Destroy();
  Settle();
  const Stage destroyed = Measure("both destroyed");
  for (int i = 0; i < kCycles; ++i) {
    auto cycle = bench::ServedMap::Make(kWidthPoints, kHeightPoints);
    if (!cycle.WaitReady()) return 1;
    cycle.Destroy();
    platform::RunLoop::main()->runFor(0.1);
  }
  Settle();
  const Stage cycles = Measure("after 40 cycles");

  auto above = [](const Stage& a, const Stage& b) {
    return (static_cast<double>(a.resident) - static_cast<double>(b.resident)) / kMiB;
  };
  std::printf("the ready graph             %+7.1f MiB above start       (target <= 40)\n",
              above(graph, start));
  std::printf("one ready map               %+7.1f MiB above the graph   (target <= 40)\n",
              above(one, graph));
  std::printf("the second map              %+7.1f MiB above one map     (target <= 25)\n",
              above(two, one));
  std::printf("both destroyed              %+7.1f MiB above the graph   (target within 10)\n",
              above(destroyed, graph));
  std::printf("after %d cycles             %+7.1f MiB above the graph\n", kCycles,
              above(cycles, graph));
  std::printf("ratios to start: graph %.2f, one map %.2f, two maps %.2f, destroyed %.2f\n",
              graph.resident / double(start.resident), one.resident / double(start.resident),
              two.resident / double(start.resident), destroyed.resident / double(start.resident));
  services.reset();
  styles.reset();
  KRVServices::resetForTest();
  KRVWaitForFileIOQueueWithTimeout(10);
  return 0;
}
