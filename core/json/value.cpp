// Member access and building helpers of the free JSON value.
#include "core/json/value.h"

#include <algorithm>

namespace vestrano::json {

Object::iterator Object::lower_bound(std::string_view key) {
  return std::lower_bound(members_.begin(), members_.end(), key,
                          [](const value_type& m, std::string_view k) { return std::string_view(m.first) < k; });
}

Object::const_iterator Object::lower_bound(std::string_view key) const {
  return std::lower_bound(members_.begin(), members_.end(), key,
                          [](const value_type& m, std::string_view k) { return std::string_view(m.first) < k; });
}

Object::iterator Object::find(std::string_view key) {
  iterator at = lower_bound(key);
  return at != members_.end() && at->first == key ? at : members_.end();
}

Object::const_iterator Object::find(std::string_view key) const {
  const_iterator at = lower_bound(key);
  return at != members_.end() && at->first == key ? at : members_.end();
}

Value& Object::operator[](std::string_view key) {
  iterator at = lower_bound(key);
  if (at == members_.end() || at->first != key) at = members_.emplace(at, std::string(key), Value());
  return at->second;
}

size_t Object::erase(std::string_view key) {
  iterator at = find(key);
  if (at == members_.end()) return 0;
  members_.erase(at);
  return 1;
}

void Object::clear() { members_.clear(); }

size_t Object::count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

bool Object::contains(std::string_view key) const { return find(key) != end(); }

Object::iterator Object::erase(const_iterator at) { return members_.erase(at); }

bool Object::operator==(const Object& other) const { return members_ == other.members_; }

namespace {

// Key byte order, deciding on the first byte when it differs (most keys of
// one object do) before comparing the rest.
int compare_keys(const std::string& a, const std::string& b) {
  if (!a.empty() && !b.empty() && a[0] != b[0]) {
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  }
  return a.compare(b);
}

}  // namespace

void Object::take_read(std::vector<value_type>& read, std::vector<uint32_t>& order) {
  const size_t n = read.size();
  if (n == 0) return;
  // Stored texts are mostly written in key order: then the members read are
  // taken as they stand, the whole block when it has exactly their number of
  // places.
  bool strictly_sorted = true;
  for (size_t i = 1; i < n && strictly_sorted; ++i) strictly_sorted = compare_keys(read[i - 1].first, read[i].first) < 0;
  if (strictly_sorted && read.capacity() == n) {
    members_.swap(read);
    return;
  }
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  if (!strictly_sorted) {
    // Sorts positions, equal keys in document order, so that the last of
    // equal keys comes last: by insertion for the few members most objects have.
    if (n <= 24) {
      for (size_t i = 1; i < n; ++i) {
        const uint32_t held = order[i];
        const std::string& key = read[held].first;
        size_t at = i;
        for (; at > 0 && compare_keys(read[order[at - 1]].first, key) > 0; --at) order[at] = order[at - 1];
        order[at] = held;
      }
    } else {
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = compare_keys(read[a].first, read[b].first);
        return c < 0 || (c == 0 && a < b);
      });
    }
  }
  // Of equal keys (next to each other now) only the last is kept.
  auto superseded = [&](size_t i) { return i + 1 < n && read[order[i + 1]].first == read[order[i]].first; };
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) count += superseded(i) ? 0 : 1;
  members_.reserve(count);
  for (size_t i = 0; i < n; ++i) {
    if (!superseded(i)) members_.push_back(std::move(read[order[i]]));
  }
  read.clear();
}

Value Value::object(std::initializer_list<std::pair<const std::string, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return Value(std::move(o));
}

double Value::as_number() const {
  switch (kind()) {
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Float: return as_float();
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  if (!is_object()) return nullptr;
  Object& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
  if (is_null()) data_ = Object{};
  Object& o = as_object();
  return o[key];
}

void Value::push_back(Value v) {
  if (is_null()) data_ = Array{};
  as_array().push_back(std::move(v));
}

}  // namespace vestrano::json
