// Scripted answers for the native dialogs (open file, save file, message):
// a test queues the answers, and each dialog the front end opens takes the
// next one of its kind; with nothing queued the dialog is cancelled (null).
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "core/json/value.h"
#include "core/util/expected.h"

namespace vestrano::testhost {

class DialogScript {
 public:
  // Appends answers from {"open":[...],"save":[...],"message":[...]}; other
  // keys are refused, nothing is queued then. The error is a text for the test.
  Expected<void, std::string> add(const json::Value& script);

  // The next answer for `kind` as JSON text ("null" when none is queued),
  // or an error for a kind that does not exist.
  Expected<std::string, std::string> take(const std::string& kind);

 private:
  std::mutex mutex_;
  std::map<std::string, std::deque<std::string>> queues_{{"open", {}}, {"save", {}}, {"message", {}}};
};

}  // namespace vestrano::testhost
