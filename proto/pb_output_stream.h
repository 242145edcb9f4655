#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/foundation/data.h"

// Where a buffered coded output stream hands its bytes: opened when the coded stream is made,
// written in buffer-sized pieces, closed when the coded stream goes away.
class PBOutputStream {
 public:
  virtual ~PBOutputStream() = default;
  virtual void open() {}
  // Takes up to length bytes and answers how many it took; fewer means the write failed.
  virtual size_t write(const uint8_t* bytes, size_t length) = 0;
  virtual void close() {}
};

// An output stream that collects its bytes in memory.
class PBMemoryOutputStream final : public PBOutputStream {
 public:
  size_t write(const uint8_t* bytes, size_t length) override {
    bytes_.append(bytes, length);
    return length;
  }
  platform::Data data() const { return bytes_.toData(); }

 private:
  platform::MutableData bytes_;
};
