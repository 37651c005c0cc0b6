// Numbered events and the long-poll over them.
#include "testhost/event_hub.h"

#include "core/json/text.h"

namespace vestrano::testhost {

void EventHub::emit(std::string_view name, const json::Value& payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbers start at 1, so a poll with after=0 gets everything still kept.
    events_.push_back(Event{++last_seq_, std::string(name), json::to_text(payload)});
    while (events_.size() > kKept) events_.pop_front();
  }
  cv_.notify_all();
}

std::string EventHub::poll(uint64_t after, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once when newer events are already there or the hub is closed; on timeout the list
  // is simply empty.
  cv_.wait_for(lock, wait, [&] { return closed_ || last_seq_ > after; });
  std::string out = "{\"next\":";
  // Never below `after`: with last_seq_ at 7, after=5 gives next 7 and events 6 and 7; after=9
  // gives next 9 and none.
  json::write_uint(out, last_seq_ > after ? last_seq_ : after);
  out += ",\"events\":[";
  bool first = true;
  for (const Event& e : events_) {
    if (e.seq <= after) continue;
    if (!first) out.push_back(',');
    first = false;
    out += "{\"seq\":";
    json::write_uint(out, e.seq);
    out += ",\"event\":";
    json::write_string(out, e.name);
    out += ",\"payload\":";
    // Already JSON text from emit(), so it goes in unquoted.
    out += e.payload_json;
    out.push_back('}');
  }
  out += "]}";
  return out;
}

void EventHub::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

}  // namespace vestrano::testhost
