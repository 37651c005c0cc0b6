// Detection, reading, saving and export dispatch of the platform exchange.
#include "core/io/exchange.h"

#include "core/io/itaca.h"
#include "core/io/untis.h"
#include "core/repository/crud/crud.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::io {

// Carries platform XML text into the open project and gathers what an export writes.
// import_platform_content reads the text into one tree, lets itaca_time_problem refuse an ITACA
// file, and then passes that tree through parse_platform_document to save_imported_problem, so a
// refused file never opens a transaction. In the other direction load_export_setup fills the lists
// that write_platform_xml hands to the platform's writer.
std::optional<Platform> detect_xml_platform(std::string_view text) {
  std::string name = read_xml_document(text).name;
  if (name.find("itaca") != std::string::npos) return Platform::Itaca;
  if (name.find("untis") != std::string::npos) return Platform::Untis;
  return std::nullopt;
}

ImportedProblem parse_platform_document(Platform platform, const XmlElement& root) {
  ImportedProblem problem = platform == Platform::Itaca ? parse_itaca_xml(root) : parse_untis_xml(root);
  problem.platform = platform;
  // parse_untis_xml leaves the name unset, so this is where an Untis file gets one. For ITACA the
  // reader has already looked at the same attribute of the same element.
  if (!problem.center_name) {
    auto centros = find_descendants(root, "centro");
    if (!centros.empty()) {
      if (const std::string* nombre = centros.front()->attribute("nombre")) problem.center_name = *nombre;
    }
  }
  return problem;
}

// This path does not run itaca_time_problem; import_platform_content does that before it saves.
ImportedProblem parse_platform_file(Platform platform, std::string_view text) {
  return parse_platform_document(platform, read_xml_document(text));
}

Result<ImportSummary> save_imported_problem(const db::Connection& conn, const ImportedProblem& problem,
                                            bool replace) {
  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(conn, db::Transaction::Mode::Deferred));
  if (problem.center_name) {
    // The stored row is loaded first so that the update changes the centre name and keeps the
    // project's other fields.
    VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
    project.center_name = problem.center_name;
    VESTRANO_TRY(crud::update_project_row(conn, project));
  }
  if (problem.grid_mode) VESTRANO_TRY(crud::set_grid_mode(conn, *problem.grid_mode));
  // The clearing has to come before the upserts, or it would remove the rows just imported.
  // Sharing their transaction, it is undone too when a later record fails.
  if (replace) VESTRANO_TRY(crud::clear_all_setup(conn));
  for (const Day& d : problem.days) VESTRANO_TRY(crud::upsert_day(conn, d));
  for (const TemplateSlot& t : problem.template_slots) VESTRANO_TRY(crud::upsert_template_slot(conn, t));
  for (const Teacher& t : problem.teachers) VESTRANO_TRY(crud::upsert_teacher(conn, t));
  for (const Group& g : problem.groups) VESTRANO_TRY(crud::upsert_group(conn, g));
  for (const Room& r : problem.rooms) VESTRANO_TRY(crud::upsert_room(conn, r));
  for (const Subject& s : problem.subjects) VESTRANO_TRY(crud::upsert_subject(conn, s));
  // Activities hold the ids of groups, teachers and subjects, so they are stored after those
  // lists.
  for (const Activity& a : problem.activities) VESTRANO_TRY(crud::upsert_activity(conn, a));

  ImportSummary summary;
  summary.platform = std::string(platform_label(problem.platform));
  summary.center = problem.center_name;
  // The counts are list sizes, not rows: two tramos with the same id count as 2, though the second
  // overwrites the first.
  summary.counts.days = static_cast<int64_t>(problem.days.size());
  summary.counts.template_slots = static_cast<int64_t>(problem.template_slots.size());
  summary.counts.teachers = static_cast<int64_t>(problem.teachers.size());
  summary.counts.groups = static_cast<int64_t>(problem.groups.size());
  summary.counts.rooms = static_cast<int64_t>(problem.rooms.size());
  summary.counts.subjects = static_cast<int64_t>(problem.subjects.size());
  summary.counts.activities = static_cast<int64_t>(problem.activities.size());
  summary.warnings = problem.warnings;
  // A failed commit is returned as the error, so a summary means the import was stored.
  VESTRANO_TRY(tx.commit());
  return summary;
}

Result<ImportSummary> import_platform_content(const db::Connection& conn, Platform platform,
                                              std::string_view content, bool replace) {
  // A merge clears nothing, so it is let through even without an element; for ITACA it then still
  // stores the grid mode and the five fixed days.
  if (replace && !contains_xml_element(content)) {
    return unexpected(CoreError::import_error("el contenido no contiene ningún elemento XML"));
  }
  const XmlElement root = read_xml_document(content);
  // Untis files bring no times; an ITACA file's tramos must be a real day.
  if (platform == Platform::Itaca) {
    // The check needs the tree because parse_itaca_xml reads the same tramos without refusing any.
    if (auto problem = itaca_time_problem(root)) return unexpected(CoreError::import_error(std::move(*problem)));
  }
  return save_imported_problem(conn, parse_platform_document(platform, root), replace);
}

Result<ExportSetup> load_export_setup(const db::Connection& conn) {
  ExportSetup setup;
  // The writers look up each session's ids in these lists: a group missing here drops the
  // session's lines, while a missing subject or room leaves an empty attribute.
  VESTRANO_ASSIGN(setup.days, crud::list_days(conn));
  VESTRANO_ASSIGN(setup.periods, crud::list_periods(conn));
  VESTRANO_ASSIGN(setup.template_slots, crud::list_template_slots(conn));
  VESTRANO_ASSIGN(setup.teachers, crud::list_teachers(conn));
  VESTRANO_ASSIGN(setup.groups, crud::list_groups(conn));
  VESTRANO_ASSIGN(setup.rooms, crud::list_rooms(conn));
  VESTRANO_ASSIGN(setup.subjects, crud::list_subjects(conn));
  VESTRANO_ASSIGN(setup.activities, crud::list_activities(conn));
  VESTRANO_ASSIGN(setup.sessions, schedule::load_active_sessions(conn));
  return setup;
}

std::string write_platform_xml(Platform platform, const ExportSetup& setup) {
  return platform == Platform::Itaca ? write_itaca_xml(setup) : write_untis_xml(setup);
}

}  // namespace vestrano::io
