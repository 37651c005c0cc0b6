// Writing the get_state reply from parts written once: each setup list is
// written a single time and that text serves both the setup's stored text
// (which is hashed) and the reply, and an unchanged generation context is
// spliced in as the text written the first time it was seen. The bytes are
// those of serialize_state_snapshot on the same records.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/json/record.h"
#include "core/records/portfolio.h"
#include "core/records/setup.h"

namespace vestrano {

// A record member whose written text is already in hand. The member's type is
// part of the match: a record and its first member share one address.
struct Splice {
  const void* member = nullptr;
  const void* type = nullptr;
  std::string_view text;
};

template <class T>
const void* splice_type_tag() {
  static const char tag = 0;
  return &tag;
}

template <class T>
Splice splice(const T& member, std::string_view text) {
  return Splice{&member, splice_type_tag<T>(), text};
}

// Writes `record` exactly as json::encode does, except that a member listed
// in `splices` is written as its text (even an optional one that is absent),
// also inside nested records.
template <class R>
void encode_with_splices(std::string& out, const R& record, const std::vector<Splice>& splices) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto put = [&](const auto& fd) {
          const auto& member = record.*(fd.member);
          using M = std::decay_t<decltype(member)>;
          const Splice* spliced = nullptr;
          for (const Splice& s : splices) {
            if (s.member == static_cast<const void*>(&member) && s.type == splice_type_tag<M>()) spliced = &s;
          }
          if constexpr (json::is_optional<M>::value) {
            if (!spliced && fd.omit_when_absent && !member.has_value()) return;
          }
          if (!first) out.push_back(',');
          first = false;
          json::write_string(out, fd.key);
          out.push_back(':');
          if (spliced) {
            out += spliced->text;
          } else if constexpr (json::is_record<M>::value) {
            encode_with_splices(out, member, splices);
          } else {
            json::encode(out, member);
          }
        };
        (put(f), ...);
      },
      json::RecordTraits<R>::fields());
  out.push_back('}');
}

// The setup's lists, each written once, and the setup's stored text and hash
// assembled from them.
struct WrittenSetup {
  std::string days, template_slots, periods;
  std::string teachers, groups, rooms, subjects, activities, activity_supports;
  std::string unavailabilities, rules, locks;
  std::string text;  // byte for byte write_setup_snapshot_json(setup)
  std::string hash;  // sha256_hex(text)
};
WrittenSetup write_setup_once(const SetupSnapshot& setup);

// What get_state writes: `snapshot` holds every member but the setup lists
// (which `setup` holds; its preference set is copied into the snapshot), the
// active context (written as `active_context` when there is one) and, when
// `sessions` is given, the placed sessions (already written as a list).
struct StateReplyParts {
  StateSnapshot snapshot;
  SetupSnapshot setup;
  std::shared_ptr<const std::string> active_context;
  std::optional<std::string> sessions;
};

// The reply, byte for byte serialize_state_snapshot of the same records.
// `setup_written` is the setup written by write_setup_once.
std::string write_state_reply(const StateReplyParts& parts, const WrittenSetup& setup_written);

}  // namespace vestrano
