// What the solver sends back, in typed form: the final result of a solve or
// repair, the timetables streamed as progress, and their parts. Each record
// reads from a JSON value (object form or positional array form) and writes
// one compact JSON text with every member, in declaration order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json/value.h"

namespace vestrano {

// Outcome of a search. Any text other than the five upper-case names reads
// as Unknown.
enum class EngineStatus { Optimal, Feasible, Infeasible, Error, Unknown };

const char* engine_status_text(EngineStatus status);

// Reads a status from its JSON form (a text, or an object with one member
// whose name is the text and whose value is null).
Expected<EngineStatus, JsonError> engine_status_deserialize(const json::Value& value);
void engine_status_serialize(EngineStatus status, std::string& out);

struct EngineStatistics {
  int64_t wall_time_ms = 0;
  int64_t num_booleans = 0;
  int64_t num_constraints = 0;
  int64_t seed = 0;

  static Expected<EngineStatistics, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const EngineStatistics&) const = default;
};

struct QualityCount {
  int64_t count = 0;

  static Expected<QualityCount, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const QualityCount&) const = default;
};

// Soft criterion name -> how often it is not met; kept in key byte order.
using QualityMap = std::map<std::string, QualityCount>;

struct EngineSession {
  std::string activity;
  std::string day;
  std::string period;
  std::optional<std::string> room;
  std::vector<std::string> supports;

  static Expected<EngineSession, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const EngineSession&) const = default;
};

struct EngineSolution {
  EngineStatus status = EngineStatus::Unknown;
  std::optional<double> objective_value;
  EngineStatistics statistics;
  std::vector<EngineSession> sessions;
  std::optional<QualityMap> quality;
  std::optional<uint64_t> index;

  static Expected<EngineSolution, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
};

struct RepairSlot {
  std::string day;
  std::string period;
  std::optional<std::string> room;

  static Expected<RepairSlot, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const RepairSlot&) const = default;
};

struct RepairMove {
  std::string activity;
  std::optional<RepairSlot> from;
  std::optional<RepairSlot> to;

  static Expected<RepairMove, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const RepairMove&) const = default;
};

struct RepairDiff {
  std::vector<RepairMove> moves;
  int64_t changes = 0;

  static Expected<RepairDiff, JsonError> deserialize(json::Value value);
  void serialize(std::string& out) const;
  bool operator==(const RepairDiff&) const = default;
};

// The final answer to a solve or repair request: the reply object without
// its "id" and "kind".
struct EngineResult {
  int64_t schema = 0;
  EngineStatus status = EngineStatus::Unknown;
  std::optional<double> objective_value;
  EngineStatistics statistics;
  std::optional<std::vector<EngineSession>> sessions;
  std::optional<json::Value> diagnosis;
  std::optional<QualityMap> quality;
  std::optional<std::vector<EngineSolution>> solutions;
  std::vector<std::string> warnings;
  std::optional<RepairDiff> repair_diff;

  static Expected<EngineResult, JsonError> deserialize(json::Value value);
  // The compact JSON text: all ten members, absent ones as null.
  std::string serialize() const;
};

}  // namespace vestrano
