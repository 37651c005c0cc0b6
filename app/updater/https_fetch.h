// One HTTPS download into memory with libcurl: https only (redirects too), a
// connect timeout, a total timeout and a stall limit, and a byte cap that
// refuses a larger announced length before reading and cuts off a longer body.
// Blocks the calling thread: run it from a task.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/util/expected.h"

namespace vestrano::updater {

struct FetchOptions {
  std::size_t max_bytes = 0;
  long timeout_seconds = 60;
  long connect_timeout_seconds = 30;
  long stall_bytes_per_second = 1024;
  long stall_seconds = 60;
  long max_redirects = 5;
  std::string ca_file;   // empty: the system's certificate authorities
  std::string accept;    // Accept header, empty for none
};

struct HttpResponse {
  long status = 0;
  std::string body;  // empty unless the status is 2xx
};

struct FetchError {
  enum class Kind { Network, TooLarge };
  Kind kind = Kind::Network;
  std::string text;
};

Expected<HttpResponse, FetchError> https_get(const std::string& url, const FetchOptions& options);

// "404 Not Found": the code and its standard reason phrase ("" when unknown).
std::string status_text(long status);

}  // namespace vestrano::updater
