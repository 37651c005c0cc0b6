// Queues of scripted dialog answers.
#include "testhost/dialog_script.h"

#include "core/json/text.h"

namespace vestrano::testhost {

Expected<void, std::string> DialogScript::add(const json::Value& script) {
  if (!script.is_object()) return unexpected(std::string("el guion de diálogos debe ser un objeto"));
  std::lock_guard<std::mutex> lock(mutex_);
  // Every key is checked before anything is queued, so a bad second key keeps the first key's
  // answers out too.
  for (const auto& [kind, answers] : script.as_object()) {
    if (!queues_.count(kind.str())) return unexpected("tipo de diálogo desconocido: " + kind.str());
    if (!answers.is_array()) return unexpected("las respuestas de " + kind.str() + " deben ser una lista");
  }
  for (const auto& [kind, answers] : script.as_object()) {
    // Kept as JSON text, which take() hands back as it is; a later script's answers go behind
    // those still waiting.
    for (const json::Value& answer : answers.as_array()) queues_[kind.str()].push_back(json::to_text(answer));
  }
  return {};
}

Expected<std::string, std::string> DialogScript::take(const std::string& kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  // find() and not operator[]: a lookup must not create a queue, because add() accepts whatever
  // kinds the map holds.
  auto it = queues_.find(kind);
  if (it == queues_.end()) return unexpected("tipo de diálogo desconocido: " + kind);
  if (it->second.empty()) return std::string("null");
  std::string answer = std::move(it->second.front());
  it->second.pop_front();
  return answer;
}

}  // namespace vestrano::testhost
