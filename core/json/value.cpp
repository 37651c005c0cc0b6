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

void Object::finish_read(std::vector<uint32_t>& order) {
  const size_t n = members_.size();
  // Stored texts are written in key order, so this is often all there is.
  bool strictly_sorted = true;
  for (size_t i = 1; i < n && strictly_sorted; ++i) strictly_sorted = compare_keys(members_[i - 1].first, members_[i].first) < 0;
  if (strictly_sorted) return;
  // Sorts positions, equal keys in document order, so that the last of equal
  // keys comes last: by insertion for the few members most objects have.
  order.resize(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
  if (n <= 24) {
    for (size_t i = 1; i < n; ++i) {
      const uint32_t held = order[i];
      const std::string& key = members_[held].first;
      size_t at = i;
      for (; at > 0 && compare_keys(members_[order[at - 1]].first, key) > 0; --at) order[at] = order[at - 1];
      order[at] = held;
    }
  } else {
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      const int c = compare_keys(members_[a].first, members_[b].first);
      return c < 0 || (c == 0 && a < b);
    });
  }
  bool repeated = false;
  for (size_t i = 0; i + 1 < n && !repeated; ++i) repeated = members_[order[i + 1]].first == members_[order[i]].first;
  if (!repeated) {
    // Moves the members along the cycles of the permutation: each member
    // moves once, and no second block is allocated.
    constexpr uint32_t kDone = UINT32_MAX;
    for (size_t start = 0; start < n; ++start) {
      if (order[start] == kDone || order[start] == start) continue;
      value_type held = std::move(members_[start]);
      size_t at = start;
      while (order[at] != start) {
        const size_t from = order[at];
        members_[at] = std::move(members_[from]);
        order[at] = kDone;
        at = from;
      }
      members_[at] = std::move(held);
      order[at] = kDone;
    }
    return;
  }
  std::vector<value_type> kept;
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 == n || members_[order[i + 1]].first != members_[order[i]].first) ++count;
  }
  kept.reserve(count);
  for (size_t i = 0; i < n; ++i) {
    if (i + 1 < n && members_[order[i + 1]].first == members_[order[i]].first) continue;
    kept.push_back(std::move(members_[order[i]]));
  }
  members_ = std::move(kept);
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
