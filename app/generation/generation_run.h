// One generation from normalised options to stored timetables: capture the
// setup, create the batch, send one solve request to the resident solver,
// store what streams in, and at the end store or select the final result.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/state/app_state.h"
#include "core/engine_records.h"
#include "core/error.h"
#include "core/json/value.h"
#include "core/records/arguments.h"
#include "core/records/portfolio.h"

namespace vestrano::generation {

// The body of the generate command once it has normalised the options,
// computed `deadline` (generation_timeout) and claimed `job`; the caller
// keeps the job's GenerationGuard until this returns. The deadline clock
// starts once the solver is ready. Resolves with the solver's whole result,
// also when nothing was stored (an INFEASIBLE result, say).
Result<EngineResult> run_generation(std::chrono::nanoseconds deadline, const state::AppHandle& app,
                                    const state::AppState& state, uint64_t job, const SolveOptions& options);

// A copy of the "meta" member of the context's stored problem; none without
// a context, a problem that is not an object, or no "meta".
std::optional<json::Value> problem_meta_of(const std::optional<GenerationContext>& context);

// InvalidInput "no hay proyecto abierto": a generation reports a missing
// project as invalid input, not as "no_project".
CoreError no_project_error();

// EngineFailed(-1) "no se pudo parsear el result del REPL: " + the reader's message.
CoreError engine_result_parse_error(const JsonError& error);

// Removes the run's batch when it ends up without a timetable, however the
// run ends. Errors are ignored; without an open project nothing happens.
class GenerationBatchGuard {
 public:
  GenerationBatchGuard(std::string batch_id, state::SharedProject project)
      : batch_id_(std::move(batch_id)), project_(std::move(project)) {}
  GenerationBatchGuard(const GenerationBatchGuard&) = delete;
  GenerationBatchGuard& operator=(const GenerationBatchGuard&) = delete;
  ~GenerationBatchGuard() { delete_batch_if_empty(); }

  const std::string& batch_id() const { return batch_id_; }

 private:
  void delete_batch_if_empty();
  std::string batch_id_;
  state::SharedProject project_;
};

}  // namespace vestrano::generation
