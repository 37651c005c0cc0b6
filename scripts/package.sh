#!/usr/bin/env bash
# Writes the release package that the update check installs, and the manifest
# template for the update server's /latest/latest.json.
#
#   scripts/package.sh BUILD OUT        (make package)
#
# OUT/vestrano-VERSION-PLATFORM.tar.gz: a gzip-compressed tar with the program
#   `vestrano` at its top and the solver's resource folder beside it
#   (vestrano-engine-runtime/vestrano-engine); the update check unpacks it in
#   place of the install folder and carries the install marker over.
# OUT/latest.json: the manifest with the version, the date and the package's
#   entry for this platform; its "url" and "signature" are to be filled in
#   once the package is signed and published (README, Updates).
# VERSION is the program's own and PLATFORM the manifest entry its update check
# reads (both written by the build, into BUILD/version.txt and BUILD/platform.txt).
set -euo pipefail

[ $# -eq 2 ] || { echo "uso: scripts/package.sh BUILD SALIDA" >&2; exit 2; }
build="$1"
out="$2"

program="$build/bin/vestrano"
solver="$build/bin/vestrano-engine-runtime/vestrano-engine"
for f in "$program" "$solver" "$build/version.txt" "$build/platform.txt"; do
  [ -f "$f" ] || { echo "package.sh: falta $f (¿se ha compilado?)" >&2; exit 1; }
done
version="$(tr -d '[:space:]' < "$build/version.txt")"
# The platform names the manifest's entry that this build's update check
# reads: the program's own constant, not what this machine calls itself.
platform="$(tr -d '[:space:]' < "$build/platform.txt")"
name="vestrano-$version-$platform.tar.gz"

mkdir -p "$out"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
install -m 0755 "$program" "$stage/vestrano"
install -d -m 0755 "$stage/vestrano-engine-runtime"
install -m 0755 "$solver" "$stage/vestrano-engine-runtime/vestrano-engine"
# A release carries no debugging information.
strip --strip-debug "$stage/vestrano" "$stage/vestrano-engine-runtime/vestrano-engine"

# Entries in a fixed order, owned by nobody in particular, dated at the build.
mtime="$(stat -c %Y "$program")"
tar --create --gzip --file "$out/$name.tmp" --directory "$stage" \
  --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$mtime" --format=gnu \
  vestrano vestrano-engine-runtime
mv -f "$out/$name.tmp" "$out/$name"

cat > "$out/latest.json" <<JSON
{
  "version": "$version",
  "notes": "",
  "pub_date": "$(date -u +%Y-%m-%dT%H:%M:%SZ)",
  "platforms": {
    "$platform": {
      "url": "https://HOST/PATH/$name",
      "signature": "BASE64_OF_$name.minisig"
    }
  }
}
JSON
echo "$out/$name"
echo "$out/latest.json"
