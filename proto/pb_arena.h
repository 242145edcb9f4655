#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// The memory of one parsed message tree: blocks handed out in order and never given back one by
// one, all released together when the arena goes. Every object placed in an arena holds it (the
// shared objects through their control block, arrays for their buffers), so a part of the tree
// kept after its root is dropped keeps the memory it lives in.
//
// A parse opens a KRVx_PBArenaScope; while it is open, messages, arrays, boxed strings and bytes
// made on that thread come from its arena. Only the thread that opened the scope allocates from
// the arena; its holds are counted atomically, since the tree may be released anywhere.
class KRVx_PBArena {
 public:
  KRVx_PBArena(const KRVx_PBArena&) = delete;
  KRVx_PBArena& operator=(const KRVx_PBArena&) = delete;

  // size bytes aligned to alignment (a power of two no larger than a block's own alignment);
  // null when the memory cannot be had.
  void* allocate(size_t size, size_t alignment) {
    const uintptr_t aligned = (cursor_ + alignment - 1) & ~(uintptr_t{alignment} - 1);
    if (aligned >= cursor_ && aligned < end_ && size <= end_ - aligned) {
      cursor_ = aligned + size;
      return reinterpret_cast<void*>(aligned);
    }
    return allocateInNewBlock(size, alignment);
  }

  // Whether p lies in the memory handed out last (from the block in use): an object constructed
  // right after its allocation can tell from this that it lives in the arena.
  bool holdsRecent(const void* p) const {
    const auto address = reinterpret_cast<uintptr_t>(p);
    return address >= blockStart_ && address < cursor_;
  }

  // One more holder; the arena goes with its last one. Holds taken by the parse filling the
  // arena are counted on its own thread and added at once when its scope closes.
  void retain() {
    if (current_ == this) {
      ++pendingHolds_;
    } else {
      holders_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  void release() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

  // The arena of the scope open on this thread, or null.
  static KRVx_PBArena* current() { return current_; }

 private:
  explicit KRVx_PBArena(size_t firstBlockSize);
  ~KRVx_PBArena();
  void* allocateInNewBlock(size_t size, size_t alignment);

  struct Block;
  Block* blocks_ = nullptr;
  uintptr_t blockStart_ = 0;
  uintptr_t cursor_ = 0;
  uintptr_t end_ = 0;
  size_t nextBlockSize_;
  // While its scope is open the arena's count carries this much for the scope, so that what the
  // parse releases meanwhile never takes it to zero.
  static constexpr size_t kScopeHold = size_t{1} << 62;
  std::atomic<size_t> holders_{kScopeHold};
  size_t pendingHolds_ = 0;

  static thread_local KRVx_PBArena* current_;
  friend class KRVx_PBArenaScope;
};

// Opens a fresh arena on this thread for one parse (its first block sized after the input) and
// restores the one open before when it closes. The scope holds the arena while it is open.
class KRVx_PBArenaScope {
 public:
  explicit KRVx_PBArenaScope(size_t inputSize);
  ~KRVx_PBArenaScope();
  KRVx_PBArenaScope(const KRVx_PBArenaScope&) = delete;
  KRVx_PBArenaScope& operator=(const KRVx_PBArenaScope&) = delete;

 private:
  KRVx_PBArena* arena_;
  KRVx_PBArena* previous_;
};

// A counted hold on an arena, for an object whose memory lies in one without a control block
// there (an array's buffer).
class KRVx_PBArenaHold {
 public:
  KRVx_PBArenaHold() = default;
  explicit KRVx_PBArenaHold(KRVx_PBArena* arena) : arena_(arena) {
    if (arena_ != nullptr) arena_->retain();
  }
  KRVx_PBArenaHold(const KRVx_PBArenaHold&) = delete;
  KRVx_PBArenaHold& operator=(const KRVx_PBArenaHold&) = delete;
  ~KRVx_PBArenaHold() { reset(); }

  KRVx_PBArena* get() const { return arena_; }
  explicit operator bool() const { return arena_ != nullptr; }
  // Lets go of the arena held, then holds this one (none for null).
  void reset(KRVx_PBArena* arena = nullptr) {
    if (arena == arena_) return;
    if (arena != nullptr) arena->retain();
    if (arena_ != nullptr) arena_->release();
    arena_ = arena;
  }

 private:
  KRVx_PBArena* arena_ = nullptr;
};

// The allocator of shared objects placed in an arena. Each block it hands out (a control block
// with its object) holds the arena until it is given back, so copies of the allocator, which
// the shared pointer makes freely, cost nothing.
template <typename T>
class KRVx_PBArenaAllocator {
 public:
  using value_type = T;

  explicit KRVx_PBArenaAllocator(KRVx_PBArena* arena) : arena_(arena) {}
  template <typename U>
  KRVx_PBArenaAllocator(const KRVx_PBArenaAllocator<U>& other) : arena_(other.arena_) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* memory = arena_->allocate(n * sizeof(T), alignof(T));
    if (memory == nullptr) throw std::bad_alloc();
    arena_->retain();
    return static_cast<T*>(memory);
  }
  // The last thing done with the block: the arena, and the block with it, may go here.
  void deallocate(T*, size_t) { arena_->release(); }

  template <typename U>
  bool operator==(const KRVx_PBArenaAllocator<U>& other) const {
    return arena_ == other.arena_;
  }

 private:
  KRVx_PBArena* arena_;
  template <typename U>
  friend class KRVx_PBArenaAllocator;
};

// A shared object in the open scope's arena, or on the heap outside one.
template <typename T, typename... Args>
std::shared_ptr<T> KRVx_PBMakeShared(Args&&... args) {
  if (KRVx_PBArena* arena = KRVx_PBArena::current()) {
    return std::allocate_shared<T>(KRVx_PBArenaAllocator<T>(arena), std::forward<Args>(args)...);
  }
  return std::make_shared<T>(std::forward<Args>(args)...);
}
