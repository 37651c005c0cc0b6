// Shared helpers of the generation tests: one-column queries, the active
// timetable, an event sink that records, and a host that finds the stand-in
// solver in the build folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/events/event_sink.h"
#include "app/resident/engine.h"
#include "core/db/sqlite.h"
#include "core/json/text.h"

namespace vestrano::testing_support {

// The first column of every row as text (integers in decimal, NULL as "NULL").
inline std::vector<std::string> column_texts(const db::Connection& conn, std::string_view sql) {
  auto rows = conn.query_list<std::string>(sql, {}, [](const db::Row& r) -> Result<std::string> {
    if (auto t = r.try_text(0)) return *t;
    if (auto i = r.try_integer(0)) return std::to_string(*i);
    return std::string("NULL");
  });
  return rows ? std::move(rows).value() : std::vector<std::string>{"<query failed: " + rows.error().display() + ">"};
}

inline std::optional<std::string> active_schedule(const db::Connection& conn) {
  auto v = column_texts(conn, "SELECT active_schedule_id FROM project WHERE id='default'");
  if (v.size() != 1 || v[0] == "NULL") return std::nullopt;
  return v[0];
}

// Records every event; tests wait on it for streamed timetables.
class RecordingSink : public events::EventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(std::string(name), json::to_text(payload));
    cv_.notify_all();
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The limit only ends a test that would hang, even on a busy machine.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Resources come from the build folder, where the stand-in solver lives.
class BuildFolderHost : public resident::EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(
      const std::filesystem::path& relative) const override {
    return std::filesystem::path(VESTRANO_BUILD_DIR "/bin") / relative;
  }
  void diagnostic_line(std::string_view) const override {}
};

}  // namespace vestrano::testing_support
