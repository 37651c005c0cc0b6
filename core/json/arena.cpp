// Chunks for the trees read from text, and the few kept on each thread for
// the next read.
#include "core/json/arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A kept chunk is out of bounds until taken again, so that a part of a
// dropped tree still in use is caught as it would be in freed memory.
#define VESTRANO_KEPT_CHUNK(chunk) ASAN_POISON_MEMORY_REGION((chunk) + 1, (chunk)->size)
#define VESTRANO_TAKEN_CHUNK(chunk) ASAN_UNPOISON_MEMORY_REGION((chunk) + 1, (chunk)->size)
#else
#define VESTRANO_KEPT_CHUNK(chunk) ((void)(chunk))
#define VESTRANO_TAKEN_CHUNK(chunk) ((void)(chunk))
#endif

namespace vestrano::json::detail {

namespace {

constexpr size_t kSmallestChunk = 512;
constexpr size_t kLargestChunk = size_t{4} << 20;
// What a thread keeps of the chunks given back: enough for the trees of the
// largest texts the program reads (stored timetables of a few megabytes), so
// reading them again asks the system for nothing; beyond that, chunks go back.
constexpr size_t kSpareBytes = size_t{16} << 20;
constexpr size_t kSpareChunks = 16;

class SpareChunks {
 public:
  SpareChunks() = default;
  SpareChunks(const SpareChunks&) = delete;
  SpareChunks& operator=(const SpareChunks&) = delete;
  ~SpareChunks();

  // The smallest kept chunk of at least `size` bytes, or nullptr.
  ArenaChunk* take(size_t size) {
    ArenaChunk** best = nullptr;
    for (ArenaChunk** at = &first_; *at; at = &(*at)->next) {
      if ((*at)->size >= size && (!best || (*at)->size < (*best)->size)) best = at;
    }
    if (!best) return nullptr;
    ArenaChunk* taken = *best;
    *best = taken->next;
    bytes_ -= taken->size;
    --count_;
    VESTRANO_TAKEN_CHUNK(taken);
    return taken;
  }

  // Keeps a chunk given back, dropping the smallest kept ones while over the bounds.
  void keep(ArenaChunk* chunk) {
    VESTRANO_KEPT_CHUNK(chunk);
    chunk->next = first_;
    first_ = chunk;
    bytes_ += chunk->size;
    ++count_;
    while (bytes_ > kSpareBytes || count_ > kSpareChunks) {
      ArenaChunk** smallest = &first_;
      for (ArenaChunk** at = &first_; *at; at = &(*at)->next) {
        if ((*at)->size < (*smallest)->size) smallest = at;
      }
      ArenaChunk* dropped = *smallest;
      *smallest = dropped->next;
      bytes_ -= dropped->size;
      --count_;
      std::free(dropped);
    }
  }

 private:
  ArenaChunk* first_ = nullptr;
  size_t bytes_ = 0;
  size_t count_ = 0;
};

// Set once the thread's kept chunks are gone (the thread is ending): trees
// destroyed after that, by the destructors of statics, give their chunks
// straight back.
thread_local bool spare_closed = false;

SpareChunks::~SpareChunks() {
  spare_closed = true;
  while (first_) {
    ArenaChunk* next = first_->next;
    std::free(first_);
    first_ = next;
  }
}

SpareChunks* spare_chunks() {
  if (spare_closed) return nullptr;
  thread_local SpareChunks spare;
  return &spare;
}

}  // namespace

size_t Arena::first_chunk_size(size_t expected) { return std::clamp(expected, kSmallestChunk, kLargestChunk); }

void* Arena::allocate_in_new_chunk(size_t n, size_t align) {
  const size_t wanted = std::max(next_size_, n + align);
  next_size_ = std::min(2 * next_size_, kLargestChunk);
  SpareChunks* spare = spare_chunks();
  ArenaChunk* chunk = spare ? spare->take(wanted) : nullptr;
  if (!chunk) {
    chunk = static_cast<ArenaChunk*>(std::malloc(sizeof(ArenaChunk) + wanted));
    if (!chunk) throw std::bad_alloc();
    chunk->size = wanted;
  }
  chunk->next = last_;
  last_ = chunk;
  char* space = reinterpret_cast<char*>(chunk + 1);
  end_ = space + chunk->size;
  char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(space) + (align - 1)) & ~uintptr_t{align - 1});
  top_ = p + n;
  return p;
}

Arena::~Arena() {
  SpareChunks* spare = spare_chunks();
  while (last_) {
    ArenaChunk* next = last_->next;
    if (spare) spare->keep(last_);
    else std::free(last_);
    last_ = next;
  }
}

}  // namespace vestrano::json::detail
