// Member access and building helpers of the free JSON value.
#include "core/json/value.h"

namespace vestrano::json {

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
  auto it = o.find(key);
  if (it != o.end()) return it->second;
  return o.emplace(std::string(key), Value()).first->second;
}

void Value::push_back(Value v) {
  if (is_null()) data_ = Array{};
  as_array().push_back(std::move(v));
}

}  // namespace vestrano::json
