// Blocking jobs with their failure texts.
#include "app/commands/jobs.h"

#include <atomic>
#include <exception>
#include <optional>

#include "app/runtime/pool.h"
#include "core/error.h"

namespace vestrano::commands {

namespace {

std::atomic<uint64_t> g_job_counter{0};

}  // namespace

std::string job_panicked_text(uint64_t job_number, const std::string* message) {
  std::string text = "task " + std::to_string(job_number) + " panicked";
  if (message) text += " with message " + debug_quote(*message);
  return text;
}

std::string job_cancelled_text(uint64_t job_number) {
  return "task " + std::to_string(job_number) + " was cancelled";
}

uint64_t next_blocking_job_number() { return g_job_counter.fetch_add(1) + 1; }

Reply run_blocking_job(std::function<Reply()> job) {
  const uint64_t number = next_blocking_job_number();
  auto handle = runtime::spawn_blocking([job = std::move(job), number]() -> Reply {
    // Locks taken inside the job are scoped guards: they are released while
    // the throw unwinds, so the next command finds them free.
    try {
      return job();
    } catch (const std::exception& e) {
      std::string what = e.what();
      return Reply::error(state::app_error_new(state::kInternal, job_panicked_text(number, &what)));
    } catch (...) {
      return Reply::error(state::app_error_new(state::kInternal, job_panicked_text(number, nullptr)));
    }
  });
  std::optional<Reply> reply = handle.join();
  if (!reply) return Reply::error(state::app_error_new(state::kInternal, job_cancelled_text(number)));
  return std::move(*reply);
}

}  // namespace vestrano::commands
