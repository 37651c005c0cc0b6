// A value-or-error holder: core operations return one of these instead of
// throwing, so that no exception ever crosses a module boundary.
#pragma once

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vestrano {

// Wraps an error so that it cannot be mistaken for a value: Expected has a separate constructor
// for this type, which works even when T and E are the same type.
template <class E>
struct Unexpected {
  E error;
  explicit Unexpected(E e) : error(std::move(e)) {}
};

// Decaying the type makes the wrapper own its error: an lvalue is copied in, an rvalue is moved
// in.
template <class E>
Unexpected<std::decay_t<E>> unexpected(E&& e) {
  return Unexpected<std::decay_t<E>>(std::forward<E>(e));
}

// Index 0 of the variant holds the value and index 1 the error. Access goes by index, not by type,
// so T and E may coincide.
template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(const T& v) : data_(std::in_place_index<0>, v) {}
  Expected(T&& v) : data_(std::in_place_index<0>, std::move(v)) {}
  // Lets a function return something T can be built from, such as a string literal for a
  // std::string. Excluding Expected keeps copies and moves on their own constructors, and
  // excluding T leaves those to the two overloads above.
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Expected> &&
                                              !std::is_same_v<std::decay_t<U>, T>>>
  Expected(U&& v) : data_(std::in_place_index<0>, T(std::forward<U>(v))) {}
  template <class G>
  Expected(Unexpected<G> u) : data_(std::in_place_index<1>, E(std::move(u.error))) {}

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  // Check has_value() first. The assert disappears under NDEBUG, and std::get then throws
  // std::bad_variant_access when an error is held.
  T& value() & { assert(has_value()); return std::get<0>(data_); }
  const T& value() const& { assert(has_value()); return std::get<0>(data_); }
  T&& value() && { assert(has_value()); return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { assert(!has_value()); return std::get<1>(data_); }
  const E& error() const& { assert(!has_value()); return std::get<1>(data_); }
  E&& error() && { assert(!has_value()); return std::get<1>(std::move(data_)); }

 private:
  std::variant<T, E> data_;
};

// With no value to keep, an empty error_ means success, which is why `return {};` reports success.
template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  template <class G>
  Expected(Unexpected<G> u) : error_(E(std::move(u.error))) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }

  // Call only after a failure: dereferencing an empty optional is undefined behaviour.
  E& error() & { return *error_; }
  const E& error() const& { return *error_; }
  E&& error() && { return std::move(*error_); }

 private:
  std::optional<E> error_;
};

}  // namespace vestrano

// Early return of the error of an Expected expression (statement form).
#define VESTRANO_TRY(expr)                                              \
  do {                                                                  \
    auto&& vestrano_try_result_ = (expr);                               \
    if (!vestrano_try_result_) return ::vestrano::unexpected(std::move(vestrano_try_result_).error()); \
  } while (false)

#define VESTRANO_CONCAT_INNER(a, b) a##b
#define VESTRANO_CONCAT(a, b) VESTRANO_CONCAT_INNER(a, b)

// Declares `decl` from the value of an Expected expression, or returns its error.
#define VESTRANO_ASSIGN(decl, expr) \
  VESTRANO_ASSIGN_IMPL(VESTRANO_CONCAT(vestrano_assign_, __LINE__), decl, expr)
// Not wrapped in do/while, because `decl` must stay visible afterwards. It therefore needs braces
// under an `if`, and two uses cannot share a line in one scope.
#define VESTRANO_ASSIGN_IMPL(tmp, decl, expr)                            \
  auto tmp = (expr);                                                    \
  if (!tmp) return ::vestrano::unexpected(std::move(tmp).error());      \
  decl = std::move(tmp).value()
