// Member access and building helpers of the free JSON value.
#include "core/json/value.h"

#include <algorithm>

namespace vestrano::json {

// Object members sit in one block sorted by key bytes, and the lookups here reach them by binary
// search: lower_bound gives the place where a key is or would go, find checks that the key is
// really there, and operator[] inserts at that place so the order holds. Value's find, operator[]
// and push_back check the kind first and then work on the object or array inside. Object equality
// leans on the fixed order, Value equality on the kind.
Object::iterator Object::lower_bound(std::string_view key) {
  return std::lower_bound(begin(), end(), key, [](const Member& m, std::string_view k) { return m.first.view() < k; });
}

Object::const_iterator Object::lower_bound(std::string_view key) const {
  return std::lower_bound(begin(), end(), key, [](const Member& m, std::string_view k) { return m.first.view() < k; });
}

Object::iterator Object::find(std::string_view key) {
  iterator at = lower_bound(key);
  return at != end() && at->first.view() == key ? at : end();
}

Object::const_iterator Object::find(std::string_view key) const {
  const_iterator at = lower_bound(key);
  return at != end() && at->first.view() == key ? at : end();
}

Value& Object::operator[](std::string_view key) {
  iterator at = lower_bound(key);
  // The insertion may move the whole block, so the iterator it returns replaces the old one.
  if (at == end() || at->first.view() != key) at = Base::insert(at, Member(Key(key), Value()));
  return at->second;
}

size_t Object::erase(std::string_view key) {
  iterator at = find(key);
  if (at == end()) return 0;
  Base::erase(at);
  return 1;
}

size_t Object::count(std::string_view key) const { return find(key) == end() ? 0 : 1; }

bool Object::contains(std::string_view key) const { return find(key) != end(); }

Object::iterator Object::erase(const_iterator at) { return Base::erase(at); }

bool Object::operator==(const Object& other) const {
  if (size() != other.size()) return false;
  // Equal sets of members have the same order, so comparing place by place is enough.
  for (size_t i = 0; i < size(); ++i) {
    if (!(p_[i] == other.p_[i])) return false;
  }
  return true;
}

Value Value::object(std::initializer_list<std::pair<const std::string, Value>> members) {
  Object o;
  for (const auto& [k, v] : members) o.insert_or_assign(k, v);
  return Value(std::move(o));
}

double Value::as_number() const {
  switch (kind()) {
    // Integers beyond 2^53 may round: 9007199254740993 becomes 9007199254740992.
    case Kind::Int: return static_cast<double>(as_int());
    case Kind::UInt: return static_cast<double>(as_uint());
    case Kind::Float: return as_float();
    default: return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  auto it = o_.find(key);
  return it == o_.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  if (!is_object()) return nullptr;
  auto it = o_.find(key);
  return it == o_.end() ? nullptr : &it->second;
}

Value& Value::operator[](std::string_view key) {
  // Only null turns into an object; an array or a number makes as_object throw.
  if (is_null()) *this = Value(Object{});
  return as_object()[key];
}

void Value::push_back(Value v) {
  if (is_null()) *this = Value(Array{});
  as_array().push_back(std::move(v));
}

bool Value::operator==(const Value& other) const {
  // Int 1 and Float 1.0 differ here. Short and long strings share one kind, and both reach the
  // default branch.
  if (kind() != other.kind()) return false;
  switch (sc_.tag) {
    case detail::kNull: return true;
    case detail::kBool: return sc_.b == other.sc_.b;
    case detail::kInt: return sc_.i == other.sc_.i;
    case detail::kUInt: return sc_.u == other.sc_.u;
    case detail::kFloat: return sc_.f == other.sc_.f;
    case detail::kArray: return a_ == other.a_;
    case detail::kObject: return o_ == other.o_;
    default: return k_.view() == other.k_.view();
  }
}

}  // namespace vestrano::json
