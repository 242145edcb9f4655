#include "proto/pb_arena.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Blocks double from the first one up to this size; larger requests get a block of their own.
constexpr size_t kLargestBlock = size_t{1} << 16;
constexpr size_t kSmallestBlock = 4096;

}  // namespace

struct KRVx_PBArena::Block {
  Block* next;
  // Keeps what follows the header aligned for any object the runtime places in it.
  alignas(std::max_align_t) unsigned char bytes[1];
};

thread_local const std::shared_ptr<KRVx_PBArena>* KRVx_PBArena::current_ = nullptr;

KRVx_PBArena::KRVx_PBArena(size_t firstBlockSize)
    : nextBlockSize_(std::clamp(firstBlockSize, kSmallestBlock, kLargestBlock)) {}

KRVx_PBArena::~KRVx_PBArena() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    std::free(blocks_);
    blocks_ = next;
  }
}

void* KRVx_PBArena::allocateInNewBlock(size_t size, size_t alignment) {
  if (alignment > alignof(std::max_align_t)) return nullptr;
  const size_t header = offsetof(Block, bytes);
  if (size > SIZE_MAX - header - alignof(std::max_align_t)) return nullptr;
  const size_t wanted = size + alignof(std::max_align_t);
  const size_t capacity = std::max(nextBlockSize_, wanted);
  auto* block = static_cast<Block*>(std::malloc(header + capacity));
  if (block == nullptr) return nullptr;
  block->next = blocks_;
  blocks_ = block;
  if (capacity == nextBlockSize_) nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlock);
  blockStart_ = reinterpret_cast<uintptr_t>(block->bytes);
  cursor_ = blockStart_;
  end_ = cursor_ + capacity;
  return allocate(size, alignment);
}

KRVx_PBArenaScope::KRVx_PBArenaScope(size_t inputSize)
    : arena_(std::make_shared<KRVx_PBArena>(inputSize)), previous_(KRVx_PBArena::current_) {
  KRVx_PBArena::current_ = &arena_;
}

KRVx_PBArenaScope::~KRVx_PBArenaScope() { KRVx_PBArena::current_ = previous_; }
