// The update manifest: the announced version, its notes and date, and per
// target platform the package address and its signature. Reading it is strict
// about what the updater needs and ignores keys it does not know.
#pragma once

#include <string>
#include <string_view>

#include "app/updater/semver.h"
#include "core/util/expected.h"

namespace vestrano::updater {

struct UpdateManifest {
  std::string version;  // as announced
  SemVer semver;
  std::string notes;
  std::string pub_date;
  std::string url;        // of this platform's package
  std::string signature;  // base64 of the package's minisign signature file
};

// The text of every manifest that cannot be used (bad status, bad JSON,
// missing or mistyped keys, a version that is no semantic version).
inline constexpr std::string_view kInvalidManifestText = "Could not fetch a valid release JSON from the remote";

// Reads a manifest body for `target` ("linux-x86_64"). Requires "version"
// (a semantic version), "platforms" with the target's "url" and
// "signature"; "notes" and "pub_date" are texts when present.
Expected<UpdateManifest, std::string> parse_manifest(std::string_view body, std::string_view target);

}  // namespace vestrano::updater
