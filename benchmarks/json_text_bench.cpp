// Reading and writing a 5 MB stored text with our JSON layer, measured in the
// same run against nlohmann-json's and RapidJSON's parse and write of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "core/json/text.h"

#ifdef VESTRANO_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#ifdef VESTRANO_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

// About 5 MB of placed sessions, in the shape the project file stores.
const std::string& stored_text() {
  static const std::string text = [] {
    std::string out = "{\"batches\":[";
    for (int s = 0; out.size() < 5'000'000; ++s) {
      if (s) out += ",";
      out += "{\"id\":\"18c2f4a9b1e0" + std::to_string(s) +
             "\",\"activity_id\":\"act-" + std::to_string(s % 1500) +
             "\",\"day_id\":\"lun\",\"period_id\":\"3:lunp" + std::to_string(s % 8) +
             "\",\"room_id\":null,\"locked\":false,\"weight\":" + std::to_string(s % 7) +
             ".25,\"supports\":[\"t1\",\"t2\"],\"label\":\"Matem\xC3\xA1ticas \\\"A\\\"\"}";
    }
    out += "]}";
    return out;
  }();
  return text;
}

void BM_VestranoParse(benchmark::State& state) {
  const std::string& text = stored_text();
  for (auto _ : state) {
    auto v = vestrano::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_VestranoParse)->Unit(benchmark::kMillisecond);

void BM_VestranoWrite(benchmark::State& state) {
  auto v = vestrano::json::parse(stored_text());
  for (auto _ : state) {
    std::string out = vestrano::json::to_text(*v);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_VestranoWrite)->Unit(benchmark::kMillisecond);

#ifdef VESTRANO_HAVE_NLOHMANN
void BM_NlohmannParse(benchmark::State& state) {
  const std::string& text = stored_text();
  for (auto _ : state) {
    auto v = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannDump(benchmark::State& state) {
  auto v = nlohmann::json::parse(stored_text());
  for (auto _ : state) {
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);
#endif

#ifdef VESTRANO_HAVE_RAPIDJSON
// The DOM parse with full-precision floats, as our reader always gives.
void BM_RapidJsonParse(benchmark::State& state) {
  const std::string& text = stored_text();
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(stored_text().data(), stored_text().size());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    std::string out(buffer.GetString(), buffer.GetSize());
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
