// Reading the update manifest.
#include "app/updater/manifest.h"

#include "core/json/text.h"

namespace vestrano::updater {

namespace {

// A text member; nothing when it is absent or of another kind.
std::optional<std::string> text_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}

// Absent or a text: optional texts must still have the right kind.
bool optional_text(const json::Value& object, std::string_view key, std::string& out) {
  const json::Value* v = object.find(key);
  // An explicit null counts as absent too, and `out` keeps what it held, which is the empty text
  // of a fresh manifest when parse_manifest calls.
  if (!v || v->is_null()) return true;
  if (!v->is_string()) return false;
  out = v->as_string();
  return true;
}

}  // namespace

Expected<UpdateManifest, std::string> parse_manifest(std::string_view body, std::string_view target) {
  auto invalid = [] { return unexpected(std::string(kInvalidManifestText)); };
  auto parsed = json::parse(body);
  if (!parsed || !parsed->is_object()) return invalid();
  // `doc` and the pointers found through it below refer into `parsed`, so `parsed` has to outlive
  // them.
  const json::Value& doc = parsed.value();

  UpdateManifest m;
  const std::optional<std::string> version = text_member(doc, "version");
  if (!version) return invalid();
  auto semver = parse_semver(*version);
  if (!semver) return invalid();
  m.version = *version;
  m.semver = std::move(*semver);
  if (!optional_text(doc, "notes", m.notes) || !optional_text(doc, "pub_date", m.pub_date)) return invalid();

  const json::Value* platforms = doc.find("platforms");
  if (!platforms || !platforms->is_object()) return invalid();
  // Only the entry under `target` is looked at, so a malformed entry for another platform does not
  // spoil the manifest.
  const json::Value* entry = platforms->find(target);
  if (!entry || !entry->is_object()) return invalid();
  const std::optional<std::string> url = text_member(*entry, "url");
  const std::optional<std::string> signature = text_member(*entry, "signature");
  // Only presence and kind are checked here. An empty signature gets through, and it is
  // verify_signature that turns one down, with a text of its own.
  if (!url || !signature) return invalid();
  m.url = *url;
  m.signature = *signature;
  return m;
}

}  // namespace vestrano::updater
