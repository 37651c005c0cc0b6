// A free JSON value: keeps the kind of every number (integer or floating) and
// keeps object members sorted by key bytes, so that writing it always gives
// the same text whatever order it was built or read in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vestrano::json {

class Value;
using Array = std::vector<Value>;

namespace detail {
struct ValueAccess;  // the reader, which fills values in place
}

// The members of an object, kept sorted by key bytes in one contiguous block:
// one allocation per object instead of one per member, which is most of the
// reader's cost on large texts. It offers the parts of std::map the program
// uses; iterators and references are invalidated by every insertion.
class Object {
 public:
  using value_type = std::pair<std::string, Value>;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;

  Object() = default;

  iterator begin() { return members_.begin(); }
  iterator end() { return members_.end(); }
  const_iterator begin() const { return members_.begin(); }
  const_iterator end() const { return members_.end(); }
  size_t size() const;
  bool empty() const;
  void clear();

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

  // For the reader, on an empty object: takes the members read in document
  // order from `read` in key order (the last of a repeated key wins), leaving
  // `read` empty. `order` is scratch space kept by the caller between objects.
  void take_read(std::vector<value_type>& read, std::vector<uint32_t>& order);

 private:
  friend struct detail::ValueAccess;

  iterator lower_bound(std::string_view key);
  const_iterator lower_bound(std::string_view key) const;

  std::vector<value_type> members_;
};

class Value {
 public:
  // UInt holds only integers above the signed 64-bit range; every other
  // integer is Int.
  enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int i) : data_(static_cast<int64_t>(i)) {}
  Value(long i) : data_(static_cast<int64_t>(i)) {}
  Value(long long i) : data_(static_cast<int64_t>(i)) {}
  Value(unsigned u) : data_(static_cast<int64_t>(u)) {}
  Value(unsigned long u) { set_unsigned(u); }
  Value(unsigned long long u) { set_unsigned(u); }
  Value(double f) : data_(f) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  static Value array() { return Value(Array{}); }
  static Value object() { return Value(Object{}); }
  // Builds an object from key/value pairs (sorted on insertion; a later key wins).
  static Value object(std::initializer_list<std::pair<const std::string, Value>> members);

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_int() const { return kind() == Kind::Int; }
  bool is_uint() const { return kind() == Kind::UInt; }
  bool is_float() const { return kind() == Kind::Float; }
  bool is_number() const { return is_int() || is_uint() || is_float(); }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors; the caller checks the kind first.
  bool as_bool() const { return std::get<bool>(data_); }
  int64_t as_int() const { return std::get<int64_t>(data_); }
  uint64_t as_uint() const { return std::get<uint64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  // Any number as a double (integers converted).
  double as_number() const;
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // The member of an object, or nullptr when this is not an object or has no such key.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Object member access; turns a null into an empty object first.
  Value& operator[](std::string_view key);
  // Appends to an array; turns a null into an empty array first.
  void push_back(Value v);

  bool operator==(const Value& other) const { return data_ == other.data_; }
  bool operator!=(const Value& other) const { return !(*this == other); }

 private:
  void set_unsigned(unsigned long long u) {
    if (u > static_cast<unsigned long long>(INT64_MAX)) data_ = static_cast<uint64_t>(u);
    else data_ = static_cast<int64_t>(u);
  }

  friend struct detail::ValueAccess;

  std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, Array, Object> data_;
};

inline size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }

template <class K, class V>
std::pair<Object::iterator, bool> Object::emplace(K&& key, V&& value) {
  std::string_view k(key);
  iterator at = lower_bound(k);
  if (at != members_.end() && at->first == k) return {at, false};
  at = members_.emplace(at, std::string(std::forward<K>(key)), Value(std::forward<V>(value)));
  return {at, true};
}

template <class K, class V>
std::pair<Object::iterator, bool> Object::insert_or_assign(K&& key, V&& value) {
  std::string_view k(key);
  iterator at = lower_bound(k);
  if (at != members_.end() && at->first == k) {
    at->second = Value(std::forward<V>(value));
    return {at, false};
  }
  at = members_.emplace(at, std::string(std::forward<K>(key)), Value(std::forward<V>(value)));
  return {at, true};
}

}  // namespace vestrano::json
