// The built-in updater settings and the check of a manifest address.
#include "app/updater/settings.h"

#include "app/updater/build_settings.h"  // generated at configure

namespace vestrano::updater {

UpdaterSettings built_in_settings() {
  UpdaterSettings s;
  // Only these two values come from the build. The other fields keep the defaults of
  // UpdaterSettings.
  s.endpoint = kBuiltInEndpoint;
  s.public_key = kBuiltInPublicKey;
  return s;
}

Expected<void, std::string> check_endpoint(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.substr(0, scheme.size()) != scheme) return unexpected(std::string("the update address must use https"));
  std::string_view rest = url.substr(scheme.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return unexpected(std::string("the update address has no path"));
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);
  if (authority.empty() || authority.find_first_of("@ \t\\") != std::string_view::npos)
    return unexpected(std::string("the update address has no plain host"));
  // The path runs from the first slash to the end, so "/latest/latest.json?x=1" is compared whole
  // and refused.
  if (path != kManifestPath)
    return unexpected("the path of the update address must be exactly " + std::string(kManifestPath));
  return {};
}

}  // namespace vestrano::updater
