#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// The memory of one parsed message tree: blocks handed out in order and never given back one by
// one, all released together when the arena goes. Every object placed in an arena holds it (the
// shared objects through their allocator, messages and arrays through a member), so a part of the
// tree kept after its root is dropped keeps the memory it lives in.
//
// A parse opens a KRVx_PBArenaScope; while it is open, messages, arrays, boxed strings and bytes
// made on that thread come from its arena. Only the thread that opened the scope allocates from
// the arena; afterwards it is only held.
class KRVx_PBArena {
 public:
  explicit KRVx_PBArena(size_t firstBlockSize);
  ~KRVx_PBArena();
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

  // The arena of the scope open on this thread, or null.
  static const std::shared_ptr<KRVx_PBArena>* current() { return current_; }

 private:
  void* allocateInNewBlock(size_t size, size_t alignment);

  struct Block;
  Block* blocks_ = nullptr;
  uintptr_t blockStart_ = 0;
  uintptr_t cursor_ = 0;
  uintptr_t end_ = 0;
  size_t nextBlockSize_;

  static thread_local const std::shared_ptr<KRVx_PBArena>* current_;
  friend class KRVx_PBArenaScope;
};

// Opens a fresh arena on this thread for one parse (its first block sized after the input) and
// restores the one open before when it closes.
class KRVx_PBArenaScope {
 public:
  explicit KRVx_PBArenaScope(size_t inputSize);
  ~KRVx_PBArenaScope();
  KRVx_PBArenaScope(const KRVx_PBArenaScope&) = delete;
  KRVx_PBArenaScope& operator=(const KRVx_PBArenaScope&) = delete;

 private:
  std::shared_ptr<KRVx_PBArena> arena_;
  const std::shared_ptr<KRVx_PBArena>* previous_;
};

// The allocator of shared objects placed in an arena: it holds the arena, and a shared object
// keeps its allocator until its control block goes.
template <typename T>
class KRVx_PBArenaAllocator {
 public:
  using value_type = T;

  explicit KRVx_PBArenaAllocator(std::shared_ptr<KRVx_PBArena> arena) : arena_(std::move(arena)) {}
  template <typename U>
  KRVx_PBArenaAllocator(const KRVx_PBArenaAllocator<U>& other) : arena_(other.arena_) {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* memory = arena_->allocate(n * sizeof(T), alignof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T*, size_t) {}

  template <typename U>
  bool operator==(const KRVx_PBArenaAllocator<U>& other) const {
    return arena_ == other.arena_;
  }

 private:
  std::shared_ptr<KRVx_PBArena> arena_;
  template <typename U>
  friend class KRVx_PBArenaAllocator;
};

// A shared object in the open scope's arena, or on the heap outside one.
template <typename T, typename... Args>
std::shared_ptr<T> KRVx_PBMakeShared(Args&&... args) {
  if (const std::shared_ptr<KRVx_PBArena>* arena = KRVx_PBArena::current()) {
    return std::allocate_shared<T>(KRVx_PBArenaAllocator<T>(*arena), std::forward<Args>(args)...);
  }
  return std::make_shared<T>(std::forward<Args>(args)...);
}
