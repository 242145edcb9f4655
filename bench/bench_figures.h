#pragma once

// Figures of a benchmark row: the project's time and the peer's, each over the same interleaved
// runs, summarised by minimum and median, and their ratio (project / peer).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace krvbench {

struct Figures {
  double minimum = 0;
  double median = 0;
};

inline Figures Summarise(std::vector<double> times) {
  Figures f;
  if (times.empty()) return f;
  std::sort(times.begin(), times.end());
  f.minimum = times.front();
  f.median = times[times.size() / 2];
  return f;
}

template <class F>
double Microseconds(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

// One line per row: both times (minimum / median, microseconds per run), an optional rate
// computed from `amount` per run (such as vertices or megabytes), and the ratios.
inline void PrintRow(const char* work, Figures project, Figures peer, double amount = 0,
                     const char* rateUnit = nullptr) {
  std::printf("%-44s project %10.1f / %10.1f us", work, project.minimum, project.median);
  if (rateUnit != nullptr && project.median > 0) {
    std::printf(" (%.2f %s)", amount / project.median, rateUnit);
  }
  std::printf("  peer %10.1f / %10.1f us", peer.minimum, peer.median);
  if (rateUnit != nullptr && peer.median > 0) {
    std::printf(" (%.2f %s)", amount / peer.median, rateUnit);
  }
  std::printf("  ratio min %.2f median %.2f\n",
              peer.minimum > 0 ? project.minimum / peer.minimum : 0,
              peer.median > 0 ? project.median / peer.median : 0);
  std::fflush(stdout);
}

}  // namespace krvbench
