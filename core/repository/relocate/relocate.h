// Moving or swapping one placed session by hand: the checks, the report in
// Spanish, and, when asked and nothing hard stands in the way, the write. A
// timetable generated under a captured setup is judged on an in-memory
// working copy with that setup; only an applied move is written to the
// project.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/sqlite.h"
#include "core/records/results.h"

namespace vestrano::relocate {

inline constexpr std::string_view kReadOnlyBlocker =
    "Este horario pertenece a otra versión de contexto (distribución horaria o reglas distintas) y es de solo "
    "lectura. Restaura su distribución horaria para editarlo.";
inline constexpr std::string_view kLockedBlocker = "Esta sesión está bloqueada. Desbloquéala para moverla.";
inline constexpr std::string_view kPartnerLockedBlocker =
    "La sesión del destino está bloqueada. Desbloquéala para intercambiar.";

// The entry point of the relocate command, on the project's connection.
Result<RelocateResult> relocate_session_core(const db::Connection& conn, std::string_view session_id,
                                             std::string_view day_id, std::string_view period_id, bool commit,
                                             const std::optional<std::string>& swap_with);

// The whole relocation on one connection (the project's or a working copy).
Result<RelocateResult> move_or_swap_session(const db::Connection& conn, std::string_view session_id,
                                            std::string_view day_id, std::string_view period_id, bool commit,
                                            const std::optional<std::string>& swap_with);

// Copies the timetable named by the result from the working copy into the
// project, replacing its sessions, and makes it active; one transaction.
Result<void> commit_relocation(const db::Connection& project, const db::Connection& copy,
                               const RelocateResult& result);

// The supporting teachers stored with a session; none for an unknown
// session, NULL or an unreadable text.
Result<std::vector<std::string>> session_supports(const db::Connection& conn, std::string_view session_id);

}  // namespace vestrano::relocate
