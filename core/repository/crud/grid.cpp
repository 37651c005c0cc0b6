// The grid edits and their statements.
#include "core/repository/crud/grid.h"

namespace vestrano::crud {

namespace {

// The stored kind: "break" for a break, "slot" for anything else (absent too).
const char* kind_text(const std::optional<PeriodKind>& kind) {
  return kind && *kind == PeriodKind::Break ? "break" : "slot";
}

// The conflict clause covers the id alone: a known id has its other columns overwritten in place,
// a new one is inserted.
Result<void> day_upsert(const Connection& conn, const Day& d) {
  return conn.execute(
      "INSERT INTO day(id, code, label, position, enabled) VALUES (?1,?2,?3,?4,?5) "
      "ON CONFLICT(id) DO UPDATE SET code=excluded.code, label=excluded.label, position=excluded.position, "
      "enabled=excluded.enabled",
      {d.id, d.code, d.label, d.position, d.enabled});
}

// The day is among the updated columns, so saving a known period under another `day_id` moves it
// there instead of adding a second one.
Result<void> period_upsert(const Connection& conn, const Period& p) {
  return conn.execute(
      "INSERT INTO period(id, day_id, label, position, start_min, end_min, kind) VALUES (?1,?2,?3,?4,?5,?6,?7) "
      "ON CONFLICT(id) DO UPDATE SET day_id=excluded.day_id, label=excluded.label, position=excluded.position, "
      "start_min=excluded.start_min, end_min=excluded.end_min, kind=excluded.kind",
      {p.id, p.day_id, p.label, p.position, p.start_min, p.end_min, kind_text(p.kind)});
}

// A template slot carries no day of its own; locks refer to it through an id built for each day,
// as delete_template_slot shows.
Result<void> template_slot_upsert(const Connection& conn, const TemplateSlot& t) {
  return conn.execute(
      "INSERT INTO slot_template(id, label, position, start_min, end_min, kind) VALUES (?1,?2,?3,?4,?5,?6) "
      "ON CONFLICT(id) DO UPDATE SET label=excluded.label, position=excluded.position, "
      "start_min=excluded.start_min, end_min=excluded.end_min, kind=excluded.kind",
      {t.id, t.label, t.position, t.start_min, t.end_min, kind_text(t.kind)});
}

}  // namespace

Result<void> upsert_day(const Connection& conn, const Day& day) { return day_upsert(conn, day); }
Result<void> upsert_period(const Connection& conn, const Period& period) { return period_upsert(conn, period); }
Result<void> upsert_template_slot(const Connection& conn, const TemplateSlot& slot) {
  return template_slot_upsert(conn, slot);
}

// The text is stored as given, with no check here against the known modes.
Result<void> set_grid_mode(const Connection& conn, std::string_view mode) {
  return conn.execute("UPDATE project SET grid_mode=?1 WHERE id='default'", {mode});
}

Result<void> set_grid_range(const Connection& conn, int64_t start, int64_t end) {
  return conn.execute("UPDATE project SET grid_range_start=?1, grid_range_end=?2 WHERE id='default'", {start, end});
}

Result<void> set_grid_snap(const Connection& conn, int64_t minutes) {
  return conn.execute("UPDATE project SET grid_snap_min=?1 WHERE id='default'", {minutes});
}

Result<void> set_block_minutes(const Connection& conn, std::optional<int64_t> minutes) {
  return conn.execute("UPDATE project SET block_minutes=?1 WHERE id='default'", {minutes});
}

// Marks and locks go first, because finding them needs the day's periods, which are deleted right
// after.
Result<void> delete_day(const Connection& conn, std::string_view day_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // Two ways to match: by the day itself, or by one of its periods whatever day the row names.
    // The table name is joined into the text because an SQL parameter can stand for a value but
    // not for a table.
    for (const char* table : {"unavailability", "session_lock"}) {
      VESTRANO_TRY(conn.execute(std::string("DELETE FROM ") + table +
                                    " WHERE day_id=?1 OR period_id IN (SELECT id FROM period WHERE day_id=?1)",
                                {day_id}));
    }
    VESTRANO_TRY(conn.execute("DELETE FROM period WHERE day_id=?1", {day_id}));
    return conn.execute("DELETE FROM day WHERE id=?1", {day_id});
  });
}

Result<void> delete_period(const Connection& conn, std::string_view period_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE period_id=?1", {period_id}));
    VESTRANO_TRY(conn.execute("DELETE FROM session_lock WHERE period_id=?1", {period_id}));
    return conn.execute("DELETE FROM period WHERE id=?1", {period_id});
  });
}

// Unlike delete_day this keeps the day row, and also the marks and locks that name the day but
// none of its stored periods.
Result<void> clear_day_slots(const Connection& conn, std::string_view day_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    for (const char* table : {"unavailability", "session_lock"}) {
      // Reads the period table, so it has to run before the periods are deleted.
      VESTRANO_TRY(conn.execute(std::string("DELETE FROM ") + table +
                                    " WHERE period_id IN (SELECT id FROM period WHERE day_id=?1)",
                                {day_id}));
    }
    return conn.execute("DELETE FROM period WHERE day_id=?1", {day_id});
  });
}

Result<void> delete_template_slot(const Connection& conn, std::string_view slot_id) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // Marks are matched by the bare slot id, while the locks below need the per-day form.
    VESTRANO_TRY(conn.execute("DELETE FROM unavailability WHERE period_id=?1", {slot_id}));
    // Locks of a uniform grid name the slot by its per-day id on each day.
    VESTRANO_TRY(conn.execute(
        "DELETE FROM session_lock WHERE period_id IN (SELECT length(day.id) || ':' || day.id || ?1 FROM day)",
        {slot_id}));
    return conn.execute("DELETE FROM slot_template WHERE id=?1", {slot_id});
  });
}

Result<void> clear_template(const Connection& conn) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // This and the next statement read slot_template, so the template itself is emptied last.
    VESTRANO_TRY(conn.exec("DELETE FROM unavailability WHERE period_id IN (SELECT id FROM slot_template)"));
    // Tries each pair of day and slot and deletes a lock when one pair builds its period id. Locks
    // whose period id fits no pair, such as those on a custom period with an id of another form,
    // stay.
    VESTRANO_TRY(conn.exec(
        "DELETE FROM session_lock WHERE EXISTS (SELECT 1 FROM day CROSS JOIN slot_template "
        "WHERE session_lock.period_id = length(day.id) || ':' || day.id || slot_template.id)"));
    return conn.exec("DELETE FROM slot_template");
  });
}

// Has no conditions, so the marks of all resources go, not just those on certain cells. The mode,
// range and snap in the project row are left alone.
Result<void> wipe_grid(const Connection& conn) {
  VESTRANO_TRY(conn.exec("DELETE FROM unavailability"));
  VESTRANO_TRY(conn.exec("DELETE FROM session_lock"));
  VESTRANO_TRY(conn.exec("DELETE FROM period"));
  return conn.exec("DELETE FROM slot_template");
}

Result<void> clear_grid(const Connection& conn) {
  return db::in_transaction(conn, [&]() { return wipe_grid(conn); });
}

Result<void> replace_grid(const Connection& conn, std::string_view mode, const std::vector<Day>& days,
                          const std::vector<TemplateSlot>& template_slots, const std::vector<Period>& periods) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    // Calls wipe_grid and not clear_grid, which would try to open a second transaction inside this
    // one.
    VESTRANO_TRY(wipe_grid(conn));
    VESTRANO_TRY(set_grid_mode(conn, mode));
    // The wipe leaves the days in place and these are upserts, so a stored day that is missing
    // from `days` remains with its old values.
    for (const Day& d : days) VESTRANO_TRY(day_upsert(conn, d));
    // Only one of the two lists is written; the other is ignored, and its table stays empty after
    // the wipe. The comparison is exact, so "Uniform" would take the periods branch.
    if (mode == "uniform") {
      for (const TemplateSlot& t : template_slots) VESTRANO_TRY(template_slot_upsert(conn, t));
    } else {
      for (const Period& p : periods) VESTRANO_TRY(period_upsert(conn, p));
    }
    return {};
  });
}

}  // namespace vestrano::crud
