// The single-flight flag of update checks: the start-up check and every check
// the user asks for share one flag, and whoever finds it taken answers "busy".
// The guard gives the flag back on every way out of a check.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

namespace vestrano::updater {

class UpdateRunGuard;

// Copies share the one flag.
class UpdateControl {
 public:
  UpdateControl() : flag_(std::make_shared<std::atomic<bool>>(false)) {}

  // Takes the flag (false to true in one compare-and-exchange); nothing when
  // another check holds it.
  std::optional<UpdateRunGuard> try_take() const;
  bool held() const { return flag_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Held while a check runs: stores false into the flag when it goes, whether
// the check returned, failed or threw.
class UpdateRunGuard {
 public:
  explicit UpdateRunGuard(std::shared_ptr<std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  UpdateRunGuard(UpdateRunGuard&& other) noexcept : flag_(std::move(other.flag_)) {}
  UpdateRunGuard& operator=(UpdateRunGuard&&) = delete;
  UpdateRunGuard(const UpdateRunGuard&) = delete;
  UpdateRunGuard& operator=(const UpdateRunGuard&) = delete;
  ~UpdateRunGuard() {
    if (flag_) flag_->store(false);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

inline std::optional<UpdateRunGuard> UpdateControl::try_take() const {
  bool expected = false;
  if (!flag_->compare_exchange_strong(expected, true)) return std::nullopt;
  return std::optional<UpdateRunGuard>(std::in_place, flag_);
}

}  // namespace vestrano::updater
