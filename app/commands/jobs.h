// The blocking job of an asynchronous command: its database work runs as one
// job on the blocking pool while the command's task waits. A job that throws
// (our form of a panic) or never finishes still gives its call one answer.
#pragma once

#include <cstdint>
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
