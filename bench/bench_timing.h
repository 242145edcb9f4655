#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <vector>

namespace bench {

// The middle value (the upper one of an even count); the values must not be empty.
inline double MedianOf(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// Median wall time of one call of `work`, in milliseconds, over `runs` calls; `setup` runs
// before each call outside the timed region.
inline double MedianMilliseconds(int runs, const std::function<void()>& setup,
                                 const std::function<void()>& work) {
  std::vector<double> times;
  times.reserve(runs);
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  return MedianOf(std::move(times));
}

// A frame timed without and with what a benchmark adds to it.
struct Comparison {
  double without_ms = 0;  // median over every round
  double with_ms = 0;     // median over every round
  double ratio = 0;       // median of the rounds' ratios of medians
  double lowest_ratio = 0;
  double highest_ratio = 0;
  // The same for the processor time of all the process's threads (the software rasteriser's
  // workers included), which waits for no other program and so varies less with load.
  double cpu_ratio = 0;
  double lowest_cpu_ratio = 0;
  double highest_cpu_ratio = 0;
};

inline double ProcessCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Times `work` in rounds that alternate between the frame without and with the addition
// (`show(false)`, `show(true)`; each followed by `warm` untimed calls of setup and work), `runs`
// calls each. Builds and tests elsewhere on the machine come and go over seconds: a ratio taken
// within a round sees both sides under the same load, where two medians taken a few seconds
// apart can differ by half.
inline Comparison CompareMilliseconds(int rounds, int runs, int warm,
                                      const std::function<void(bool)>& show,
                                      const std::function<void()>& setup,
                                      const std::function<void()>& work) {
  std::vector<double> all[2];
  std::vector<double> ratios;
  std::vector<double> cpuRatios;
  for (int round = 0; round < rounds; ++round) {
    double wall[2] = {0, 0};
    double cpu[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      show(side == 1);
      for (int i = 0; i < warm; ++i) {
        setup();
        work();
      }
      std::vector<double> times;
      std::vector<double> cpuTimes;
      for (int i = 0; i < runs; ++i) {
        setup();
        const double cpuStart = ProcessCpuMilliseconds();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        cpuTimes.push_back(ProcessCpuMilliseconds() - cpuStart);
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
      }
      all[side].insert(all[side].end(), times.begin(), times.end());
      wall[side] = MedianOf(times);
      cpu[side] = MedianOf(cpuTimes);
    }
    ratios.push_back(wall[1] / wall[0]);
    cpuRatios.push_back(cpu[1] / cpu[0]);
  }
  Comparison c;
  c.without_ms = MedianOf(all[0]);
  c.with_ms = MedianOf(all[1]);
  c.ratio = MedianOf(ratios);
  c.lowest_ratio = *std::min_element(ratios.begin(), ratios.end());
  c.highest_ratio = *std::max_element(ratios.begin(), ratios.end());
  c.cpu_ratio = MedianOf(cpuRatios);
  c.lowest_cpu_ratio = *std::min_element(cpuRatios.begin(), cpuRatios.end());
  c.highest_cpu_ratio = *std::max_element(cpuRatios.begin(), cpuRatios.end());
  return c;
}

// The comparison's ratios after a figure's line.
inline void PrintRatios(const Comparison& c, const char* target) {
  std::printf("  ratio %.2f (rounds %.2f-%.2f, target %s); processor time ratio %.2f (%.2f-%.2f)\n",
              c.ratio, c.lowest_ratio, c.highest_ratio, target, c.cpu_ratio, c.lowest_cpu_ratio,
              c.highest_cpu_ratio);
}

}  // namespace bench
