/*
 * Tests capture of a real stack, one-time symbolisation under concurrent callers, per-frame
 * address lines and description, and the fixed fallback texts.
 */
#include "base/stackshot/stack_shot.h"

#include <doctest/doctest.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// noinline and the empty asm keep this helper as its own frame, so the capture holds it, the test
// body and their callers.
[[gnu::noinline]] std::unique_ptr<KRVx_TVCSStackShot> CaptureOneLevelDown() {
  auto shot = std::make_unique<KRVx_TVCSStackShot>();
  asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
  return shot;
}

// Formats an address with "%p", the form the checks below look for inside each symbol line.
std::string AddressText(const void* address) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", address);
  return text;
}

TEST_CASE("A stack shot symbolises each captured frame once") {
  auto shot = CaptureOneLevelDown();
  const int count = shot->frameCount();
  REQUIRE(count > 2);
  CHECK(count <= KRVx_TVCSStackShot::kMaxFrames);

  // Concurrent first requests build the symbols once; every caller sees the same list.
  std::vector<std::vector<std::string>> seen(4);
  std::vector<std::thread> threads;
  // Four threads may reach the empty cache together; every list they get must equal the one a
  // later call returns.
  for (auto& result : seen) threads.emplace_back([&] { result = shot->backtraceSymbols(); });
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> symbols = shot->backtraceSymbols();
  for (const auto& result : seen) CHECK(result == symbols);

  REQUIRE(symbols.size() == static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    CAPTURE(i);
    // Each line belongs to its own frame: it names that frame's return address.
    CHECK(symbols[i].find(AddressText(shot->frame(i))) != std::string::npos);
  }

  // Joined by hand with newlines and no trailing one, the form description must give.
  std::string joined = symbols[0];
  for (int i = 1; i < count; ++i) joined += "\n" + symbols[i];
  CHECK(shot->description() == joined);
}

TEST_CASE("Stack symbols fall back to fixed texts") {
  using krvcore::base::detail::SymbolizeFrames;
  using krvcore::base::detail::SymbolLineOrAddress;
  // Zero frames never reach backtrace_symbols, so a null array is allowed here.
  CHECK(SymbolizeFrames(nullptr, 0) == std::vector<std::string>{"Failed to get stack."});
  const void* address = reinterpret_cast<const void*>(0x1234);
  CHECK(SymbolLineOrAddress("main + 12", address) == "main + 12");
  CHECK(SymbolLineOrAddress(nullptr, address) == "<< 0x1234 >>");
  CHECK(SymbolLineOrAddress("bad \xC3\x28 text", address) == "<< 0x1234 >>");
}

}  // namespace
