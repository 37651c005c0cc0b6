// Freezing the setup a generation runs on: the setup, grid and problem texts,
// their hashes, the per-layer fingerprints and a readable label, stored once
// per distinct content and shared by every batch generated from it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/records/arguments.h"
#include "core/records/portfolio.h"
#include "core/records/project.h"
#include "core/records/setup.h"

namespace vestrano::context {

using db::Connection;

// What a generation needs before it sends its request: the problem document,
// the id of the context captured (or reused) for it, and the warnings naming
// the locks of the active timetable that could not be kept.
struct PreparedGeneration {
  json::Value problem;
  std::string context_id;
  std::vector<std::string> lock_warnings;
};

// Builds the problem document with `options`, adds the sessions locked on the
// active timetable to its locks (the setup itself is left as it is, so a lock
// alone never makes a timetable look generated from another setup; those that
// cannot be kept are named in `lock_warnings`) and captures the context for it.
Result<PreparedGeneration> prepare_generation(const Connection& conn, const SolveOptions& options);

// Captures the current setup together with `problem` in one transaction and
// returns the context id; an identical earlier capture (same content hash and
// same texts) is reused and nothing is written.
Result<std::string> capture_generation_context(const Connection& conn, const json::Value& problem);

// One stored context read back; none when no row has the id.
Result<std::optional<GenerationContext>> load_generation_context(const Connection& conn, std::string_view id);

// Deletes every context that no batch names.
Result<void> collect_garbage_contexts(const Connection& conn);

// SHA-256 (hex) of the stored text of the setup as it is now. Opens no transaction.
Result<std::string> current_setup_hash(const Connection& conn);

// The setup and its grid as the setup reads give them now.
Result<SetupSnapshot> load_current_setup(const Connection& conn, const Project& project);
Result<GridSnapshot> load_grid_snapshot(const Connection& conn, const Project& project);

// "<count> huecos · <mode> · <bloques N min | libre>".
std::string context_label(const SetupSnapshot& setup);

// 64-bit FNV-1a of the bytes of `text`, as 16 lowercase hexadecimal digits.
std::string fnv1a_hex(std::string_view text);

// Runs `sql` (program text, never user input) and hashes its text: the first
// column of every row joined with "|" in row order; no row or a NULL gives the
// empty text.
Result<std::string> fingerprint_query(const Connection& conn, std::string_view sql);
// The fingerprint of teachers, groups, rooms, subjects, activities and supports.
Result<std::string> entities_fingerprint(const Connection& conn);

// The five layer fingerprints in capture order.
struct Fingerprints {
  std::string unavailability;
  std::string preferences;
  std::string rules;
  std::string entities;
  std::string locks;
};
Result<Fingerprints> compute_fingerprints(const Connection& conn);

}  // namespace vestrano::context
