/*
 * Implements two body streams. DataInputStream copies from a fixed Data at a moving offset.
 * PipeInputStream buffers producer writes under a mutex, answers reads with Bytes, WouldBlock, End
 * or Failed, and calls the readable handler after each non-empty write, close or fail.
 */
#include "platform/net/input_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

InputStream::ReadResult DataInputStream::read(uint8_t* buffer, size_t capacity) {
  // Once drained, every further read answers End.
  if (offset_ >= data_.size()) return {Status::End};
  size_t length = std::min(capacity, data_.size() - offset_);
  std::memcpy(buffer, data_.bytes() + offset_, length);
  offset_ += length;
  return {Status::Bytes, length};
}

void PipeInputStream::write(const Data& bytes) {
  if (bytes.empty()) return;
  std::unique_lock lock(mutex_);
  if (closed_ || failed_) return;
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  notify(lock);
}

void PipeInputStream::close() {
  std::unique_lock lock(mutex_);
  closed_ = true;
  notify(lock);
}

void PipeInputStream::fail() {
  std::unique_lock lock(mutex_);
  failed_ = true;
  notify(lock);
}

void PipeInputStream::notify(std::unique_lock<std::mutex>& lock) {
  // The handler is copied and called only after unlocking, so it may call read, which takes the
  // same mutex, without deadlocking.
  auto handler = readable_;
  lock.unlock();
  if (handler) handler();
}

InputStream::ReadResult PipeInputStream::read(uint8_t* buffer, size_t capacity) {
  std::lock_guard lock(mutex_);
  // Failure wins over any bytes still buffered.
  if (failed_) return {Status::Failed};
  size_t available = pending_.size() - readOffset_;
  if (available == 0) return {closed_ ? Status::End : Status::WouldBlock};
  size_t length = std::min(capacity, available);
  std::memcpy(buffer, pending_.data() + readOffset_, length);
  readOffset_ += length;
  // Drop what was read once it outweighs what waits, so a long stream keeps a small buffer.
  if (readOffset_ > pending_.size() / 2) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(readOffset_));
    readOffset_ = 0;
  }
  return {Status::Bytes, length};
}

void PipeInputStream::setReadableHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  readable_ = std::move(handler);
}

}  // namespace platform
