#include "proto/pb_arena.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// Blocks double from the first one up to this size; larger requests get a block of their own.
constexpr size_t kLargestBlock = size_t{1} << 16;
constexpr size_t kSmallestBlock = 1024;
// A tree takes several times the bytes it was parsed from.
constexpr size_t kTreeBytesPerInputByte = 8;
// Blocks of the largest size kept for the next parse. Given back to malloc, a tile's worth of
// them would be returned to the system and faulted in again on every parse. Under
// AddressSanitizer none are kept, so that memory read after its arena went is reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kPooledBlocks = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kPooledBlocks = 0;
#else
constexpr size_t kPooledBlocks = 32;
#endif
#else
constexpr size_t kPooledBlocks = 32;
#endif

class BlockPool {
 public:
  void* take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (blocks_.empty()) return nullptr;
    void* block = blocks_.back();
    blocks_.pop_back();
    return block;
  }
  void give(void* block) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (blocks_.size() < kPooledBlocks) {
        blocks_.push_back(block);
        return;
      }
    }
    std::free(block);
  }

 private:
  std::mutex mutex_;
  std::vector<void*> blocks_;
};

// Never destroyed: arenas may still be released while the program exits.
BlockPool& Pool() {
  static auto* pool = new BlockPool();
  return *pool;
}

}  // namespace

struct KRVx_PBArena::Block {
  Block* next;
  size_t capacity;
  // Keeps what follows the header aligned for any object the runtime places in it.
  alignas(std::max_align_t) unsigned char bytes[1];
};

thread_local KRVx_PBArena* KRVx_PBArena::current_ = nullptr;

KRVx_PBArena::KRVx_PBArena(size_t firstBlockSize)
    : nextBlockSize_(std::clamp(firstBlockSize, kSmallestBlock, kLargestBlock)) {}

KRVx_PBArena::~KRVx_PBArena() {
  while (blocks_ != nullptr) {
    Block* next = blocks_->next;
    if (blocks_->capacity == kLargestBlock) {
      Pool().give(blocks_);
    } else {
      std::free(blocks_);
    }
    blocks_ = next;
  }
}

void* KRVx_PBArena::allocateInNewBlock(size_t size, size_t alignment) {
  if (alignment > alignof(std::max_align_t)) return nullptr;
  const size_t header = offsetof(Block, bytes);
  if (size > SIZE_MAX - header - alignof(std::max_align_t)) return nullptr;
  const size_t wanted = size + alignof(std::max_align_t);
  const size_t capacity = std::max(nextBlockSize_, wanted);
  void* memory = capacity == kLargestBlock ? Pool().take() : nullptr;
  if (memory == nullptr) memory = std::malloc(header + capacity);
  if (memory == nullptr) return nullptr;
  auto* block = static_cast<Block*>(memory);
  block->next = blocks_;
  block->capacity = capacity;
  blocks_ = block;
  if (capacity == nextBlockSize_) nextBlockSize_ = std::min(nextBlockSize_ * 2, kLargestBlock);
  blockStart_ = reinterpret_cast<uintptr_t>(block->bytes);
  cursor_ = blockStart_;
  end_ = cursor_ + capacity;
  return allocate(size, alignment);
}

KRVx_PBArenaScope::KRVx_PBArenaScope(size_t inputSize)
    : arena_(new KRVx_PBArena(inputSize > kLargestBlock ? kLargestBlock
                                                        : inputSize * kTreeBytesPerInputByte)),
      previous_(KRVx_PBArena::current_) {
  KRVx_PBArena::current_ = arena_;
}

KRVx_PBArenaScope::~KRVx_PBArenaScope() {
  KRVx_PBArena::current_ = previous_;
  // Gives up the scope's share and adds the holds the parse took, in one step.
  const size_t change = KRVx_PBArena::kScopeHold - std::exchange(arena_->pendingHolds_, 0);
  if (arena_->holders_.fetch_sub(change, std::memory_order_acq_rel) == change) delete arena_;
}
