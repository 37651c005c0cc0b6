// One answer per call, whichever thread gives it.
#include "app/commands/responder.h"

#include "app/state/app_error.h"

namespace vestrano::commands {

Responder::Responder(Callback callback) : shared_(std::make_shared<Shared>(std::move(callback))) {}

bool Responder::Shared::answer(bool resolved, std::string text) {
  bool expected = false;
  if (!done.compare_exchange_strong(expected, true)) return false;
  if (callback) callback(resolved, std::move(text));
  return true;
}

Responder::Shared::~Shared() {
  // A task that ended without answering (it cannot, short of a fault) still
  // owes its caller one reply.
  answer(false, state::app_error_to_json(state::app_error_new(state::kInternal, kUnansweredMessage)));
}

bool Responder::resolve(std::string json_text) const { return shared_->answer(true, std::move(json_text)); }
bool Responder::reject(std::string json_text) const { return shared_->answer(false, std::move(json_text)); }
bool Responder::answered() const { return shared_->done.load(); }

}  // namespace vestrano::commands
