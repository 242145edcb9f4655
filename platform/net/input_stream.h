#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/foundation/data.h"

namespace platform {

// A source of request body bytes that a session reads as it sends. Reads happen on the
// session's worker thread and must not block: a stream without bytes at hand answers
// WouldBlock and calls the readable handler once it has some.
class InputStream {
 public:
  enum class Status { Bytes, End, WouldBlock, Failed };
  struct ReadResult {
    Status status;
    size_t length = 0;  // bytes copied, for Bytes
  };

  virtual ~InputStream() = default;
  virtual ReadResult read(uint8_t* buffer, size_t capacity) = 0;
  // Called (from any thread) when a stream that answered WouldBlock can be read again.
  virtual void setReadableHandler(std::function<void()> handler) = 0;
};

// The bytes of a Data, read once from the start.
class DataInputStream : public InputStream {
 public:
  explicit DataInputStream(Data data) : data_(std::move(data)) {}
  ReadResult read(uint8_t* buffer, size_t capacity) override;
  void setReadableHandler(std::function<void()>) override {}

 private:
  Data data_;
  size_t offset_ = 0;
};

// A stream that a producer writes into from any thread while the session reads it: the body
// of a request whose length is not known when it starts. close() ends it; fail() makes the
// session fail the task.
class PipeInputStream : public InputStream {
 public:
  void write(const Data& bytes);
  void close();
  void fail();

  ReadResult read(uint8_t* buffer, size_t capacity) override;
  void setReadableHandler(std::function<void()> handler) override;

 private:
  void notify(std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::vector<uint8_t> pending_;
  size_t readOffset_ = 0;
  bool closed_ = false;
  bool failed_ = false;
  std::function<void()> readable_;
};

}  // namespace platform
