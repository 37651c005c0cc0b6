// The statement cache of one relocation call.
#include "core/repository/relocate/statement_cache.h"

#include "core/repository/relocate/timetable_snapshot.h"

namespace vestrano::relocate {

// References to elements of an unordered_map survive rehashing, so a returned pointer stays valid
// while other texts are added to the cache. clear() ends it.
Result<db::Statement*> Db::statement(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it == cache_.end()) {
    VESTRANO_ASSIGN(db::Statement prepared, conn_->prepare(sql));
    it = cache_.emplace(std::string(sql), std::move(prepared)).first;
  } else {
    it->second.reset();
  }
  return &it->second;
}

const TimetableSnapshot* Db::snapshot_of(std::string_view schedule_id) const {
  // A snapshot of another timetable counts as none, so its sessions are never taken for those of
  // `schedule_id`.
  if (snapshot_ == nullptr || snapshot_->schedule_id() != schedule_id) return nullptr;
  return snapshot_;
}

Result<int64_t> Db::query_int(std::string_view sql, const std::vector<db::Param>& params) {
  return query_row(sql, params, [](const db::Row& row) { return row.integer(0); });
}

}  // namespace vestrano::relocate
