// The test host's event channel: every event the back end emits is numbered
// and kept (the latest few hundred), and HTTP clients long-poll for the ones
// after the last number they saw.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "app/events/event_sink.h"

namespace vestrano::testhost {

class EventHub final : public events::EventSink {
 public:
  void emit(std::string_view name, const json::Value& payload) override;

  // {"next":N,"events":[{"seq":S,"event":NAME,"payload":P},...]}: the events
  // numbered above `after`, waiting up to `wait` for the first one. `next` is
  // the number to ask after next time.
  std::string poll(uint64_t after, std::chrono::milliseconds wait);

  // Wakes every waiting poll (at shutdown).
  void close();

 private:
  struct Event {
    uint64_t seq;
    std::string name;
    std::string payload_json;
  };
  static constexpr size_t kKept = 512;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  uint64_t last_seq_ = 0;
  bool closed_ = false;
};

}  // namespace vestrano::testhost
