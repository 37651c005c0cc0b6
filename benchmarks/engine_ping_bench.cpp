// Round trip of one ping through the resident stand-in solver: write the
// line, let the monitor route the pong, wake the waiter. Reports the median.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/resident/engine.h"
#include "app/resident/protocol.h"
#include "app/resident/warmup.h"

namespace {

using namespace vestrano;

class BuildHost : public resident::EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(
      const std::filesystem::path& relative) const override {
    return std::filesystem::path(VESTRANO_BUILD_DIR "/bin") / relative;
  }
};

void BM_EnginePingRoundTrip(benchmark::State& state) {
  ::unsetenv("VESTRANO_ENGINE_SCRIPT");
  BuildHost host;
  resident::ResidentEngine engine;
  if (auto ready = resident::ensure_engine_ready(engine, host); !ready) {
    state.SkipWithError(ready.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    json::Value ping = json::Value::object({{"op", json::Value("ping")}});
    auto reply = resident::send_engine_request(
        engine, std::move(ping), runtime::Clock::now() + std::chrono::seconds(10), resident::ignore_progress());
    if (!reply) {
      state.SkipWithError(reply.error().display().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  resident::stop_engine(engine);
}
// Repetitions report the median among their aggregates.
BENCHMARK(BM_EnginePingRoundTrip)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
