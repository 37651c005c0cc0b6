// The blocking job of an asynchronous command: its database work runs as one
// job on the blocking pool while the command's task waits. A job that throws
// (our form of a panic) or never finishes still gives its call one answer.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "app/commands/call.h"

namespace vestrano::commands {

// Runs `job` on the blocking pool and waits for its reply. A job that throws
// gives AppError "internal" with "task N panicked with message \"...\"" (or
// "task N panicked" when the throw carries no text); one that the pool drops
// unfinished gives "task N was cancelled". N numbers the jobs of this process.
Reply run_blocking_job(std::function<Reply()> job);

// The runtime's texts for a failed job.
std::string job_panicked_text(uint64_t job_number, const std::string* message);
std::string job_cancelled_text(uint64_t job_number);

}  // namespace vestrano::commands

namespace vestrano::commands {

// run_blocking_job for a job whose answer is a value or an AppError; a job
// that throws or is dropped fails with the same "internal" texts.
template <class T>
Expected<T, state::AppError> run_blocking_value(std::function<Expected<T, state::AppError>()> job);

// The number the next blocking job gets (shared by both forms).
uint64_t next_blocking_job_number();

}  // namespace vestrano::commands

#include "app/runtime/pool.h"

namespace vestrano::commands {

template <class T>
Expected<T, state::AppError> run_blocking_value(std::function<Expected<T, state::AppError>()> job) {
  const uint64_t number = next_blocking_job_number();
  auto handle = runtime::spawn_blocking([job = std::move(job), number]() -> Expected<T, state::AppError> {
    try {
      return job();
    } catch (const std::exception& e) {
      std::string what = e.what();
      return unexpected(state::app_error_new(state::kInternal, job_panicked_text(number, &what)));
    } catch (...) {
      return unexpected(state::app_error_new(state::kInternal, job_panicked_text(number, nullptr)));
    }
  });
  auto reply = handle.join();
  if (!reply) return unexpected(state::app_error_new(state::kInternal, job_cancelled_text(number)));
  return std::move(*reply);
}

}  // namespace vestrano::commands
