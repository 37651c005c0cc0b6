// The answer side of one call: resolved with a JSON text or rejected with one,
// exactly once. Copies share the call; a call whose last copy goes away
// unanswered is rejected, so a caller never waits forever.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vestrano::commands {

class Responder {
 public:
  // `resolved` tells a value from an error; `json_text` is the reply as
  // compact JSON (a record in its declared field order, an error object, or a
  // plain string for the shell's own texts).
  using Callback = std::function<void(bool resolved, std::string json_text)>;

  explicit Responder(Callback callback);

  // The first answer wins; later ones are dropped and return false.
  bool resolve(std::string json_text) const;
  bool reject(std::string json_text) const;
  bool answered() const;

 private:
  struct Shared {
    explicit Shared(Callback cb) : callback(std::move(cb)) {}
    ~Shared();
    bool answer(bool resolved, std::string text);
    Callback callback;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<Shared> shared_;
};

// The reply given to a call that was dropped without an answer.
inline constexpr const char* kUnansweredMessage = "la orden terminó sin respuesta";

}  // namespace vestrano::commands
