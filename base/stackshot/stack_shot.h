#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A call stack captured when the object is made, symbolised on first request.
class KRVx_TVCSStackShot {
 public:
  static constexpr int kMaxFrames = 128;

  // Captures the calling thread's stack, innermost frame first, at most kMaxFrames frames.
  KRVx_TVCSStackShot();
  KRVx_TVCSStackShot(const KRVx_TVCSStackShot&) = delete;
  KRVx_TVCSStackShot& operator=(const KRVx_TVCSStackShot&) = delete;

  int32_t frameCount() const { return frameCount_; }
  void* frame(int index) const { return callstack_[index]; }

  // One text per frame, built once under the object's lock and then returned unchanged.
  std::vector<std::string> backtraceSymbols();
  // The symbols joined with newlines.
  std::string description();

 private:
  void* callstack_[kMaxFrames] = {};
  int32_t frameCount_ = 0;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> backtraceSymbols_;
};

namespace krvcore {
namespace base {
namespace detail {

// The symbol texts of frames: "Failed to get stack." alone for no frame, "Failed to get
// symbols." alone when the platform cannot symbolise them, otherwise one line per frame.
std::vector<std::string> SymbolizeFrames(void* const* frames, int32_t count);
// A frame's symbol line, or "<< address >>" when the line is missing or not valid UTF-8.
std::string SymbolLineOrAddress(const char* line, const void* address);

}  // namespace detail
}  // namespace base
}  // namespace krvcore
