// Small pieces shared by the record field tables: default makers for the
// fields whose key may be left out, so each table stays one line per field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vestrano::records {

// Default of an optional field that reads as absent when its key is missing
// (or when the array form ends before it).
template <class T>
std::optional<T> absent() {
  return std::nullopt;
}

template <int64_t N>
int64_t int_default() {
  return N;
}

inline bool true_default() { return true; }
inline bool false_default() { return false; }

}  // namespace vestrano::records
