// Building the application context, on its own large-stack thread.
#include "shell/app_context.h"

#include <pthread.h>

#include <charconv>
#include <cstring>
#include <exception>

#include "embedded/version.h"
#include "embedded/window_icon.h"

namespace vestrano::shell {

// Walks one pointer across the text, taking three numbers with a dot after each of the first two.
// "1.4.10" gives {1, 4, 10}; "1.4" fails because the text ends where the second dot is due.
std::optional<SemanticVersion> parse_version(std::string_view text) {
  unsigned parts[3] = {0, 0, 0};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    // from_chars needs at least one digit here, so an empty part, as in "1..2", is turned away
    // before it runs.
    if (p == end || *p < '0' || *p > '9') return std::nullopt;
    if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return std::nullopt;  // no leading zeros
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    // A part too large for unsigned is reported as out of range and rejected, not wrapped.
    if (ec != std::errc()) return std::nullopt;
    p = next;
    if (i < 2) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
  }
  // Text left after the third number, as in "1.2.3-beta", makes the whole version invalid.
  if (p != end) return std::nullopt;
  return SemanticVersion{parts[0], parts[1], parts[2]};
}

const std::array<uint8_t, RgbaImage::kSize * RgbaImage::kSize * 4>& icon_pixels() {
  // The application icon's own 32-pixel picture, packed when the program is built.
  static_assert(embedded::kWindowIconSize == RgbaImage::kSize);
  return embedded::kWindowIconPixels;
}

ApplicationContext build_app_context(const embedded::AssetTable& assets) {
  ApplicationContext c;
  c.configuration.product_name = std::string(kProductName);
  c.configuration.version = std::string(kVersion);
  c.configuration.identifier = std::string(kIdentifier);
  c.configuration.dev_url = "http://localhost:1420/";
  c.configuration.dist_dir = "../dist";
  c.configuration.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
  // Only the address is kept, so the table must outlive the context and its copies.
  c.assets = &assets;
  auto version = parse_version(kVersion);
  if (!version) std::terminate();  // a build defect: the version text is a constant
  c.package = PackageInformation{"Vestrano", *version, "", "Vestrano — generador de horarios (app de escritorio)",
                                 "vestrano-app"};
  c.default_icon.pixels = &icon_pixels();
  c.access = &access_table();
  return c;
}

namespace {

// Lives on the starting thread's stack and is shared by pointer; an empty result after the join
// means the build failed.
struct ContextJob {
  const embedded::AssetTable* assets;
  std::optional<ApplicationContext> result;
};

void* app_context_thread_body(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  // An exception must not leave a thread's start function, as that would end the process; it
  // becomes an empty result instead.
  try {
    job->result = build_app_context(*job->assets);
  } catch (...) {
    job->result.reset();
  }
  return nullptr;
}

}  // namespace

Expected<ApplicationContext, std::string> build_app_context_on_thread(const embedded::AssetTable& assets) {
  ContextJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kContextThreadStack);
  pthread_t thread;
  // The pthread calls return their error number, so rc keeps the first failure for the message,
  // and a refused stack size skips the creation.
  if (rc == 0) rc = pthread_create(&thread, &attr, app_context_thread_body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return unexpected("unable to create thread with 8MiB stack: " + std::string(std::strerror(rc)));
  // The join must come before job is read or goes out of scope, since the thread writes into it.
  pthread_join(thread, nullptr);
  if (!job.result) return unexpected(std::string("the generated application context failed during its creation"));
  return std::move(*job.result);
}

}  // namespace vestrano::shell
