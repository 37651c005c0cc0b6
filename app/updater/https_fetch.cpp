// libcurl transfers for the updater.
#include "app/updater/https_fetch.h"

#include <curl/curl.h>

#include <memory>

namespace vestrano::updater {

namespace {

// Runs one blocking GET and sorts its outcome into a response, a network error or a size error.
// libcurl's global start-up runs once per process and its result, good or bad, is kept. The body
// reaches on_body in pieces, and the flags it leaves in Transfer let https_get tell a deliberate
// stop from a real transfer failure. A non-2xx status still counts as a response, with an empty
// body, so callers must look at the status.
bool ensure_curl() {
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

// State of one transfer, which the callback reaches through its user pointer. The body's size
// never exceeds max_bytes.
struct Transfer {
  CURL* curl = nullptr;
  std::size_t max_bytes = 0;
  std::string body;
  bool too_large = false;
  bool refused_status = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  long status = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    // The body of a failure is of no use; stop reading it.
    t->refused_status = true;
    return CURL_WRITEFUNC_ERROR;
  }
  // Compared with the room left, which cannot wrap because the body stays within the cap: with a
  // cap of 100 and 90 held, 10 bytes fit and 20 end the transfer.
  if (n > t->max_bytes - t->body.size()) {
    t->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t->body.append(data, n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

std::string too_large_text(std::size_t cap) {
  return "the download is larger than the allowed " + std::to_string(cap) + " bytes";
}

}  // namespace

Expected<HttpResponse, FetchError> https_get(const std::string& url, const FetchOptions& options) {
  if (url.rfind("https://", 0) != 0)
    return unexpected(FetchError{FetchError::Kind::Network, "refusing a download that does not use https: " + url});
  if (!ensure_curl()) return unexpected(FetchError{FetchError::Kind::Network, "the download library could not start"});
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return unexpected(FetchError{FetchError::Kind::Network, "the download library could not start"});

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.max_bytes = options.max_bytes;
  // Zeroed so that an empty buffer later means libcurl wrote no detail.
  char error[CURL_ERROR_SIZE] = {0};

  // libcurl keeps a pointer to this list without copying it, so it has to outlive the transfer.
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  if (!options.accept.empty())
    headers.reset(curl_slist_append(nullptr, ("Accept: " + options.accept).c_str()));

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
  // Keeps libcurl from using signals for its timeouts, which do not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, options.timeout_seconds);
  // Ends a transfer that stays too slow for too long, by default under 1024 bytes a second for 60
  // seconds.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, options.stall_bytes_per_second);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, options.stall_seconds);
  // An announced length above the cap is refused before the body is read.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "vestrano-updater");
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);

  // Tested first, because a stop in on_body also gives a write error that would otherwise be
  // reported as a network error. The second condition covers an announced length.
  if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return unexpected(FetchError{FetchError::Kind::TooLarge, too_large_text(options.max_bytes)});
  // A 404 with a body ends in a write error too, but refused_status lets it through as a response
  // with status 404.
  if (code != CURLE_OK && !transfer.refused_status) {
    std::string detail = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
    return unexpected(FetchError{FetchError::Kind::Network, "error sending request for url (" + url + "): " + detail});
  }
  HttpResponse response;
  response.status = status;
  if (status >= 200 && status <= 299) response.body = std::move(transfer.body);
  return response;
}

std::string status_text(long status) {
  const char* reason = "";
  switch (status) {
    case 200: reason = "OK"; break;
    case 201: reason = "Created"; break;
    case 202: reason = "Accepted"; break;
    case 204: reason = "No Content"; break;
    case 206: reason = "Partial Content"; break;
    case 301: reason = "Moved Permanently"; break;
    case 302: reason = "Found"; break;
    case 303: reason = "See Other"; break;
    case 304: reason = "Not Modified"; break;
    case 307: reason = "Temporary Redirect"; break;
    case 308: reason = "Permanent Redirect"; break;
    case 400: reason = "Bad Request"; break;
    case 401: reason = "Unauthorized"; break;
    case 403: reason = "Forbidden"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 406: reason = "Not Acceptable"; break;
    case 408: reason = "Request Timeout"; break;
    case 409: reason = "Conflict"; break;
    case 410: reason = "Gone"; break;
    case 413: reason = "Payload Too Large"; break;
    case 429: reason = "Too Many Requests"; break;
    case 500: reason = "Internal Server Error"; break;
    case 501: reason = "Not Implemented"; break;
    case 502: reason = "Bad Gateway"; break;
    case 503: reason = "Service Unavailable"; break;
    case 504: reason = "Gateway Timeout"; break;
    default: break;
  }
  std::string out = std::to_string(status);
  // An unlisted code such as 418 gives just "418", with no trailing space.
  if (*reason) {
    out += ' ';
    out += reason;
  }
  return out;
}

}  // namespace vestrano::updater
