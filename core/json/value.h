// A free JSON value: keeps the kind of every number (integer or floating) and
// keeps object members sorted by key bytes, so that writing it always gives
// the same text whatever order it was built or read in.
//
// A value takes 16 bytes: a kind tag and either a number, a string of up to
// 14 bytes kept inline, or one block (a longer string, the items of an array,
// the members of an object). A built value owns its blocks on the heap. A tree
// read from text keeps its blocks in one arena that its root owns and gives
// back whole; a part moved out of such a tree is copied to the heap on the
// way, so it stays valid on its own, as a built one does. Values hold no
// pointer into themselves, so a block of them is moved by copying its bytes;
// the reader and the containers rely on that.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/json/arena.h"

namespace vestrano::json {

class Value;
struct Member;

namespace detail {

struct ValueAccess;  // the reader, which fills values in place
class ValueWriter;   // the writer, which reads short strings in place

// The first byte of every value; the kinds holding a heap block come last.
enum Tag : uint8_t {
  kNull = 0,
  kBool = 1,
  kInt = 2,
  kUInt = 3,
  kFloat = 4,
  kShortString = 5,
  kLongString = 6,
  kArray = 7,
  kObject = 8,
};

// Where the block of a long string, an array or an object lives. It stands in
// the third byte of the value.
enum Storage : uint8_t {
  kOwnBlock = 0,   // a heap block of its own
  kInArena = 1,    // in the arena of the tree it was read in, given back with the tree
  kArenaRoot = 2,  // a heap block of its own whose header also holds its tree's arena
};

// Moves n objects by copying their bytes (see the note at the top); the
// blocks may overlap.
template <class T>
inline void relocate(T* to, T* from, size_t n) {
  if (n) std::memmove(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
}

// Moves n objects from one block to another, apart, by copying their bytes:
// object by object, in copies of a known size, for the few most containers have.
template <class T>
inline void relocate_apart(T* to, const T* from, size_t n) {
  if (n > 16) {
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), n * sizeof(T));
    return;
  }
  for (size_t k = 0; k < n; ++k) std::memcpy(static_cast<void*>(to + k), static_cast<const void*>(from + k), sizeof(T));
}

// Blocks of array items and object members carry their capacity in front.
template <class T>
size_t block_bytes(size_t capacity) {
  if (capacity > UINT32_MAX) throw std::length_error("JSON container too large");
  return sizeof(uint64_t) + capacity * sizeof(T);
}

// Writes the capacity at the start of `raw` and gives the room for the items after it.
template <class T>
T* items_after_capacity(void* raw, size_t capacity) {
  new (raw) uint64_t(capacity);
  return reinterpret_cast<T*>(static_cast<char*>(raw) + sizeof(uint64_t));
}

template <class T>
T* allocate_block(size_t capacity) {
  return items_after_capacity<T>(::operator new(block_bytes<T>(capacity)), capacity);
}

template <class T>
void free_block(T* p) {
  if (p) ::operator delete(reinterpret_cast<char*>(p) - sizeof(uint64_t));
}

// A block cut from an arena, with its capacity in front like the others.
template <class T>
T* allocate_block_in(Arena& arena, size_t capacity) {
  return items_after_capacity<T>(arena.allocate_aligned(block_bytes<T>(capacity)), capacity);
}

// The root block of a tree read from text also carries the tree's arena, in
// front of its capacity.
template <class T>
T* allocate_root_block(size_t capacity, Arena* arena) {
  void* raw = ::operator new(sizeof(Arena*) + block_bytes<T>(capacity));
  new (raw) Arena*(arena);
  return items_after_capacity<T>(static_cast<char*>(raw) + sizeof(Arena*), capacity);
}

template <class T>
Arena* root_arena(const T* p) {
  return *reinterpret_cast<Arena* const*>(reinterpret_cast<const char*>(p) - sizeof(uint64_t) - sizeof(Arena*));
}

template <class T>
void free_root_block(T* p) {
  ::operator delete(reinterpret_cast<char*>(p) - sizeof(uint64_t) - sizeof(Arena*));
}

template <class T>
size_t block_capacity(const T* p) {
  return p ? static_cast<size_t>(*reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(p) - sizeof(uint64_t)))
           : 0;
}

// A sequence in one block, with the surface of std::vector the program uses.
// Its first byte is the tag of the value kind it stands for.
template <class T, uint8_t kTag>
class Seq {
 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  Seq() noexcept = default;
  Seq(const Seq& other) { append_copies(other.p_, other.n_); }
  // A block in a tree's arena goes with that tree: its items are copied out.
  Seq(Seq&& other) noexcept {
    if (other.storage_ == kInArena) {
      append_copies(other.p_, other.n_);
      other.release();
    } else {
      take_block(other);
    }
  }
  Seq& operator=(const Seq& other) {
    if (this != &other) {
      Seq copy(other);
      release();
      take_block(copy);
    }
    return *this;
  }
  // The source may be a part of this sequence: it is taken out first.
  Seq& operator=(Seq&& other) noexcept {
    if (this != &other) {
      Seq taken(std::move(other));
      release();
      take_block(taken);
    }
    return *this;
  }
  ~Seq() { release(); }

  iterator begin() { return p_; }
  iterator end() { return p_ + n_; }
  const_iterator begin() const { return p_; }
  const_iterator end() const { return p_ + n_; }
  const_iterator cbegin() const { return p_; }
  const_iterator cend() const { return p_ + n_; }
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  size_t capacity() const { return block_capacity(p_); }
  T* data() { return p_; }
  const T* data() const { return p_; }
  T& operator[](size_t i) { return p_[i]; }
  const T& operator[](size_t i) const { return p_[i]; }
  T& at(size_t i) {
    if (i >= n_) throw std::out_of_range("JSON index out of range");
    return p_[i];
  }
  const T& at(size_t i) const {
    if (i >= n_) throw std::out_of_range("JSON index out of range");
    return p_[i];
  }
  T& front() { return p_[0]; }
  const T& front() const { return p_[0]; }
  T& back() { return p_[n_ - 1]; }
  const T& back() const { return p_[n_ - 1]; }

  void reserve(size_t capacity) {
    if (capacity > this->capacity()) regrow(capacity);
  }
  void clear() noexcept {
    for (size_t i = 0; i < n_; ++i) p_[i].~T();
    n_ = 0;
  }
  void push_back(const T& x) { emplace_back(x); }
  void push_back(T&& x) { emplace_back(std::move(x)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    if (n_ == capacity()) {
      T made(std::forward<A>(args)...);  // args may live in this block
      grow(n_ + 1);
      new (p_ + n_) T(std::move(made));
    } else {
      new (p_ + n_) T(std::forward<A>(args)...);
    }
    return p_[n_++];
  }
  void pop_back() { p_[--n_].~T(); }
  iterator insert(const_iterator at, T x) {
    const size_t k = static_cast<size_t>(at - p_);
    if (n_ == capacity()) grow(n_ + 1);
    relocate(p_ + k + 1, p_ + k, n_ - k);
    new (p_ + k) T(std::move(x));
    ++n_;
    return p_ + k;
  }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    size_t k = static_cast<size_t>(at - p_);
    const size_t start = k;
    for (; first != last; ++first, ++k) insert(p_ + k, T(*first));
    return p_ + start;
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const size_t k = static_cast<size_t>(first - p_);
    const size_t e = static_cast<size_t>(last - p_);
    for (size_t i = k; i < e; ++i) p_[i].~T();
    relocate(p_ + k, p_ + e, n_ - e);
    n_ -= static_cast<uint32_t>(e - k);
    return p_ + k;
  }
  void resize(size_t n) {
    if (n < n_) {
      for (size_t i = n; i < n_; ++i) p_[i].~T();
      n_ = static_cast<uint32_t>(n);
      return;
    }
    reserve(n);
    while (n_ < n) {
      new (p_ + n_) T();
      ++n_;
    }
  }
  void swap(Seq& other) noexcept {
    if (storage_ == kInArena || other.storage_ == kInArena) {
      Seq held(std::move(other));
      other = std::move(*this);
      *this = std::move(held);
      return;
    }
    std::swap(n_, other.n_);
    std::swap(p_, other.p_);
    std::swap(storage_, other.storage_);
  }

 protected:
  friend struct detail::ValueAccess;

  void append_copies(const T* from, size_t n) {
    reserve(n_ + n);
    for (size_t i = 0; i < n; ++i) {
      new (p_ + n_) T(from[i]);
      ++n_;
    }
  }
  void grow(size_t needed) {
    const size_t c = capacity();
    regrow(needed > 2 * c ? (needed < 4 ? 4 : needed) : 2 * c);
  }
  // A grown block is the sequence's own; a root's keeps the tree's arena.
  void regrow(size_t capacity) {
    if (storage_ == kArenaRoot) {
      T* block = allocate_root_block<T>(capacity, root_arena(p_));
      relocate(block, p_, n_);
      free_root_block(p_);
      p_ = block;
      return;
    }
    T* block = allocate_block<T>(capacity);
    relocate(block, p_, n_);
    if (storage_ == kOwnBlock) free_block(p_);
    p_ = block;
    storage_ = kOwnBlock;
  }
  void release() noexcept {
    clear();
    switch (storage_) {
      case kOwnBlock: free_block(p_); break;
      case kInArena: break;
      case kArenaRoot: {
        Arena* arena = root_arena(p_);
        free_root_block(p_);
        delete arena;
        break;
      }
    }
    p_ = nullptr;
    storage_ = kOwnBlock;
  }
  // Takes the block of `other` (not in an arena), which is left empty.
  void take_block(Seq& other) noexcept {
    n_ = other.n_;
    p_ = other.p_;
    storage_ = other.storage_;
    other.n_ = 0;
    other.p_ = nullptr;
    other.storage_ = kOwnBlock;
  }

  uint8_t tag_ = kTag;
  uint8_t unused_ = 0;
  uint8_t storage_ = kOwnBlock;
  uint8_t unused2_ = 0;
  uint32_t n_ = 0;
  T* p_ = nullptr;
};

}  // namespace detail

// A string of an object key or a string value: up to 14 bytes inline, longer
// ones in one block of exactly their length. Reads as a std::string_view.
class Key {
 public:
  static constexpr size_t kInline = 14;

  Key() noexcept { set_short(nullptr, 0); }
  explicit Key(std::string_view s) { assign_new(s); }
  explicit Key(const std::string& s) : Key(std::string_view(s)) {}
  explicit Key(const char* s) : Key(std::string_view(s)) {}
  // A string whose bytes are followed by at least kInline readable bytes.
  struct Padded {};
  Key(Padded, std::string_view s) { assign_new_padded(s); }
  Key(const Key& other) {
    if (other.tag_ == detail::kShortString) std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Key));
    else assign_new(other.view());
  }
  // A string in a tree's arena goes with that tree: it is copied out.
  Key(Key&& other) noexcept {
    if (other.in_arena()) assign_long(other.view());
    else std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Key));
    other.set_short(nullptr, 0);
  }
  Key& operator=(const Key& other) {
    if (this != &other) {
      Key copy(other);
      take(copy);
    }
    return *this;
  }
  Key& operator=(Key&& other) noexcept {
    if (this != &other) {
      Key taken(std::move(other));
      take(taken);
    }
    return *this;
  }
  ~Key() {
    if (tag_ == detail::kLongString && storage_ == detail::kOwnBlock) ::operator delete(const_cast<char*>(p_));
  }

  std::string_view view() const {
    return tag_ == detail::kShortString ? std::string_view(inline_chars(), len_) : std::string_view(p_, n_);
  }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  const char* data() const { return tag_ == detail::kShortString ? inline_chars() : p_; }
  size_t size() const { return tag_ == detail::kShortString ? len_ : n_; }
  bool empty() const { return size() == 0; }

  void swap(Key& other) noexcept {
    if (in_arena() || other.in_arena()) {
      Key held(std::move(other));
      other = std::move(*this);
      *this = std::move(held);
      return;
    }
    Key held;
    std::memcpy(static_cast<void*>(&held), static_cast<const void*>(&other), sizeof(Key));
    std::memcpy(static_cast<void*>(&other), static_cast<const void*>(this), sizeof(Key));
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&held), sizeof(Key));
    held.set_short(nullptr, 0);
  }

  friend bool operator==(const Key& a, const Key& b) { return a.view() == b.view(); }
  friend bool operator==(const Key& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const Key& a, const Key& b) { return a.view() <=> b.view(); }
  friend auto operator<=>(const Key& a, std::string_view b) { return a.view() <=> b; }

 private:
  friend class Value;
  friend struct detail::ValueAccess;
  friend class detail::ValueWriter;

  bool in_arena() const { return tag_ == detail::kLongString && storage_ == detail::kInArena; }
  // Drops this string and takes the one of `from` (not in an arena), which is left empty.
  void take(Key& from) noexcept {
    this->~Key();
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&from), sizeof(Key));
    from.set_short(nullptr, 0);
  }
  const char* inline_chars() const { return reinterpret_cast<const char*>(this) + 2; }
  char* inline_chars() { return reinterpret_cast<char*>(this) + 2; }
  void set_short(const char* s, size_t n) {
    tag_ = detail::kShortString;
    len_ = static_cast<uint8_t>(n);
    std::memset(inline_chars(), 0, kInline);
    if (n) std::memcpy(inline_chars(), s, n);
  }
  // As assign_new, for a key or string whose bytes are followed by at least
  // kInline readable bytes: a short one is copied in one piece of known size.
  void assign_new_padded(std::string_view s) {
    if (s.size() <= kInline) {
      tag_ = detail::kShortString;
      len_ = static_cast<uint8_t>(s.size());
      std::memcpy(inline_chars(), s.data(), kInline);
      return;
    }
    assign_long(s);
  }
  void assign_new(std::string_view s) {
    if (s.size() <= kInline) {
      set_short(s.data(), s.size());
      return;
    }
    assign_long(s);
  }
  void assign_long(std::string_view s) {
    check_long(s);
    set_long(s, static_cast<char*>(::operator new(s.size())), detail::kOwnBlock);
  }
  // A long string read into a tree's arena, for the reader.
  struct InArena {};
  Key(InArena, detail::Arena& arena, std::string_view s) {
    check_long(s);
    set_long(s, arena.allocate_chars(s.size()), detail::kInArena);
  }
  static void check_long(std::string_view s) {
    if (s.size() > UINT32_MAX) throw std::length_error("JSON string too large");
  }
  // Copies a long string into `block`, which lives where `storage` says.
  void set_long(std::string_view s, char* block, detail::Storage storage) {
    std::memcpy(block, s.data(), s.size());
    tag_ = detail::kLongString;
    len_ = 0;
    storage_ = storage;
    pad_ = 0;
    n_ = static_cast<uint32_t>(s.size());
    p_ = block;
  }

  // A short string's bytes start at the third byte, over the storage.
  uint8_t tag_;
  uint8_t len_;
  uint8_t storage_;
  char pad_;
  uint32_t n_;
  const char* p_;
};

class Array : public detail::Seq<Value, detail::kArray> {
 public:
  Array() noexcept = default;
  Array(std::initializer_list<Value> items);
  template <class It>
  Array(It first, It last) {
    for (; first != last; ++first) emplace_back(*first);
  }
  bool operator==(const Array& other) const;
};

// The members of an object, kept sorted by key bytes in one contiguous block.
// It offers the parts of std::map the program uses; iterators and references
// are invalidated by every insertion.
class Object : private detail::Seq<Member, detail::kObject> {
  using Base = detail::Seq<Member, detail::kObject>;

 public:
  using value_type = Member;
  using iterator = Member*;
  using const_iterator = const Member*;
  using Base::size_type;

  Object() noexcept = default;

  using Base::begin;
  using Base::clear;
  using Base::empty;
  using Base::end;
  using Base::size;

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  size_t count(std::string_view key) const;
  bool contains(std::string_view key) const;

  // Inserts when the key is new; keeps the present value otherwise.
  template <class K, class V>
  std::pair<iterator, bool> emplace(K&& key, V&& value);
  template <class K, class V>
  std::pair<iterator, bool> try_emplace(K&& key, V&& value) {
    return emplace(std::forward<K>(key), std::forward<V>(value));
  }
  // Inserts or replaces.
  template <class K, class V>
  std::pair<iterator, bool> insert_or_assign(K&& key, V&& value);
  Value& operator[](std::string_view key);
  size_t erase(std::string_view key);
  iterator erase(const_iterator at);

  bool operator==(const Object& other) const;

 private:
  friend class Value;
  friend struct detail::ValueAccess;

  iterator lower_bound(std::string_view key);
  const_iterator lower_bound(std::string_view key) const;
};

namespace detail {
// Every value kind stands in the same first byte (the tag).
struct Scalar {
  uint8_t tag;
  uint8_t pad[7];
  union {
    bool b;
    int64_t i;
    uint64_t u;
    double f;
  };
};
}  // namespace detail

class Value {
 public:
  // UInt holds only integers above the signed 64-bit range; every other
  // integer is Int.
  enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

  Value() noexcept { set_scalar(detail::kNull); }
  Value(std::nullptr_t) noexcept { set_scalar(detail::kNull); }
  Value(bool b) noexcept {
    set_scalar(detail::kBool);
    sc_.b = b;
  }
  Value(int i) noexcept { set_int(i); }
  Value(long i) noexcept { set_int(i); }
  Value(long long i) noexcept { set_int(i); }
  Value(unsigned u) noexcept { set_int(static_cast<int64_t>(u)); }
  Value(unsigned long u) noexcept { set_unsigned(u); }
  Value(unsigned long long u) noexcept { set_unsigned(u); }
  Value(double f) noexcept {
    set_scalar(detail::kFloat);
    sc_.f = f;
  }
  Value(const char* s) : k_(std::string_view(s)) {}
  Value(const std::string& s) : k_(std::string_view(s)) {}
  Value(std::string_view s) : k_(s) {}
  Value(Key s) : k_(std::move(s)) {}
  Value(Array a) : a_(std::move(a)) {}
  Value(Object o) : o_(std::move(o)) {}

  Value(const Value& other) {
    switch (other.sc_.tag) {
      case detail::kLongString: new (&k_) Key(other.k_); break;
      case detail::kArray: new (&a_) Array(other.a_); break;
      case detail::kObject: new (&o_) Object(other.o_); break;
      default: std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    }
  }
  // A part of a tree read from text is copied out of the tree's arena.
  Value(Value&& other) noexcept {
    if (other.in_arena()) {
      new (this) Value(static_cast<const Value&>(other));
      other.drop();
    } else {
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(Value));
    }
    other.set_scalar(detail::kNull);
  }
  Value& operator=(const Value& other) {
    if (this != &other) {
      Value copy(other);
      take(copy);
    }
    return *this;
  }
  // The source may be a part of this value (v = std::move(v["x"])): it is
  // taken out before this value's old content is dropped.
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Value taken(std::move(other));
      take(taken);
    }
    return *this;
  }
  ~Value() {
    if (sc_.tag >= detail::kLongString) drop();
  }

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }
  // Builds an object from key/value pairs (sorted on insertion; a later key wins).
  static Value object(std::initializer_list<std::pair<const std::string, Value>> members);

  Kind kind() const { return static_cast<Kind>(sc_.tag - (sc_.tag >= detail::kLongString ? 1 : 0)); }
  bool is_null() const { return sc_.tag == detail::kNull; }
  bool is_bool() const { return sc_.tag == detail::kBool; }
  bool is_int() const { return sc_.tag == detail::kInt; }
  bool is_uint() const { return sc_.tag == detail::kUInt; }
  bool is_float() const { return sc_.tag == detail::kFloat; }
  bool is_number() const { return sc_.tag >= detail::kInt && sc_.tag <= detail::kFloat; }
  bool is_string() const { return sc_.tag == detail::kShortString || sc_.tag == detail::kLongString; }
  bool is_array() const { return sc_.tag == detail::kArray; }
  bool is_object() const { return sc_.tag == detail::kObject; }

  // Accessors; the caller checks the kind first (another kind throws
  // std::bad_variant_access).
  bool as_bool() const {
    check(is_bool());
    return sc_.b;
  }
  int64_t as_int() const {
    check(is_int());
    return sc_.i;
  }
  uint64_t as_uint() const {
    check(is_uint());
    return sc_.u;
  }
  double as_float() const {
    check(is_float());
    return sc_.f;
  }
  // Any number as a double (integers converted).
  double as_number() const;
  std::string_view as_string() const {
    check(is_string());
    return k_.view();
  }
  const Array& as_array() const {
    check(is_array());
    return a_;
  }
  Array& as_array() {
    check(is_array());
    return a_;
  }
  const Object& as_object() const {
    check(is_object());
    return o_;
  }
  Object& as_object() {
    check(is_object());
    return o_;
  }

  // The member of an object, or nullptr when this is not an object or has no such key.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Object member access; turns a null into an empty object first.
  Value& operator[](std::string_view key);
  // Appends to an array; turns a null into an empty array first.
  void push_back(Value v);

  bool operator==(const Value& other) const;
  bool operator!=(const Value& other) const { return !(*this == other); }

 private:
  friend struct detail::ValueAccess;

  static void check(bool right_kind) {
    if (!right_kind) throw std::bad_variant_access();
  }
  friend class detail::ValueWriter;
  void set_scalar(uint8_t tag) noexcept {
    std::memset(static_cast<void*>(this), 0, sizeof(Value));
    sc_.tag = tag;
  }
  void set_int(int64_t i) noexcept {
    set_scalar(detail::kInt);
    sc_.i = i;
  }
  void set_unsigned(unsigned long long u) noexcept {
    if (u > static_cast<unsigned long long>(INT64_MAX)) {
      set_scalar(detail::kUInt);
      sc_.u = static_cast<uint64_t>(u);
    } else {
      set_int(static_cast<int64_t>(u));
    }
  }
  // The block of a string, array or object in a tree's arena (its storage
  // stands in the third byte for all three).
  bool in_arena() const { return sc_.tag >= detail::kLongString && sc_.pad[1] == detail::kInArena; }
  // Drops this value's content and takes the content of `from` (not in an
  // arena), which is left null.
  void take(Value& from) noexcept {
    if (sc_.tag >= detail::kLongString) drop();
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&from), sizeof(Value));
    from.set_scalar(detail::kNull);
  }
  void drop() noexcept;

  union {
    detail::Scalar sc_;
    Key k_;
    Array a_;
    Object o_;
  };
};

static_assert(sizeof(Key) == 16);
static_assert(sizeof(Value) == 16);

// An object member: its key and its value.
struct Member {
  Key first;
  Value second;

  Member() = default;
  template <class K, class V>
  Member(K&& key, V&& value) : first(std::forward<K>(key)), second(std::forward<V>(value)) {}
  bool operator==(const Member& other) const { return first == other.first && second == other.second; }
};

static_assert(sizeof(Member) == 32);

inline Array::Array(std::initializer_list<Value> items) { append_copies(items.begin(), items.size()); }

inline bool Array::operator==(const Array& other) const {
  if (n_ != other.n_) return false;
  for (size_t i = 0; i < n_; ++i) {
    if (!(p_[i] == other.p_[i])) return false;
  }
  return true;
}

inline void Value::drop() noexcept {
  switch (sc_.tag) {
    case detail::kLongString: k_.~Key(); break;
    case detail::kArray: a_.~Array(); break;
    case detail::kObject: o_.~Object(); break;
    default: break;
  }
}

template <class K, class V>
std::pair<Object::iterator, bool> Object::emplace(K&& key, V&& value) {
  std::string_view k(key);
  iterator at = lower_bound(k);
  if (at != end() && at->first.view() == k) return {at, false};
  at = Base::insert(at, Member(Key(k), Value(std::forward<V>(value))));
  return {at, true};
}

template <class K, class V>
std::pair<Object::iterator, bool> Object::insert_or_assign(K&& key, V&& value) {
  std::string_view k(key);
  iterator at = lower_bound(k);
  if (at != end() && at->first.view() == k) {
    at->second = Value(std::forward<V>(value));
    return {at, false};
  }
  at = Base::insert(at, Member(Key(k), Value(std::forward<V>(value))));
  return {at, true};
}

}  // namespace vestrano::json
