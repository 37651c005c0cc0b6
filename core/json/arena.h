// The memory of one tree read from text. Its blocks are cut from a few large
// chunks and all given back at once with the tree, so reading costs a pointer
// bump per block instead of a call to the allocator, and the tree lies in few
// places. Chunks of a tree given back are kept for the next read on the same
// thread, up to a bound, so that reading texts of like size again and again
// does not ask the system for fresh pages each time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vestrano::json::detail {

// The header of a chunk, in use or kept.
struct ArenaChunk {
  ArenaChunk* next;  // the chunk taken before this one, or the next kept one
  size_t size;       // the bytes after this header
};

class Arena {
 public:
  // `expected` is a guess of the bytes the tree will take; it sizes the
  // first chunk.
  explicit Arena(size_t expected) : next_size_(first_chunk_size(expected)) {}
  ~Arena();
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // n bytes aligned for any value kind. A chunk can end on any byte, so the
  // aligned start may lie past its end: the room is measured in addresses,
  // where that shows as too little room rather than a wrapped difference.
  void* allocate_aligned(size_t n) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(top_) + 7) & ~uintptr_t{7};
    const uintptr_t end = reinterpret_cast<uintptr_t>(end_);
    if (top_ == nullptr || at > end || n > end - at) return allocate_in_new_chunk(n, 8);
    char* p = reinterpret_cast<char*>(at);
    top_ = p + n;
    return p;
  }
  // n bytes with no alignment (the characters of a string).
  char* allocate_chars(size_t n) {
    if (top_ == nullptr || n > static_cast<size_t>(end_ - top_)) {
      return static_cast<char*>(allocate_in_new_chunk(n, 1));
    }
    char* p = top_;
    top_ += n;
    return p;
  }

 private:
  static size_t first_chunk_size(size_t expected);
  void* allocate_in_new_chunk(size_t n, size_t align);

  char* top_ = nullptr;
  char* end_ = nullptr;
  ArenaChunk* last_ = nullptr;
  size_t next_size_;
};

}  // namespace vestrano::json::detail
