// Reading and writing three texts with our JSON layer, each measured in the
// same run beside RapidJSON's DOM parse (full-precision floats) and Writer and
// nlohmann-json's parse and dump of the same text: a 5 MB stored text of placed
// sessions, the large school's problem document and the large school's
// get_state reply with 15 timetables. Figures of one text print together.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/commands/dispatcher.h"
#include "app/state/app_state.h"
#include "core/json/text.h"
#include "core/problem/problem.h"
#include "large_school.h"
#include "school_portfolio.h"

#ifdef VESTRANO_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#ifdef VESTRANO_HAVE_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

using namespace vestrano;

// About 5 MB of placed sessions, in the shape the project file stores.
std::string stored_text() {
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
}

// The large school's problem document, as a generation sends it to the solver.
std::string problem_text() {
  auto conn = bench::open_large_school();
  bench::must(conn.has_value());
  SolveOptions o;
  o.time_limit_seconds = 60.0;
  o.workers = 8;
  o.portfolio = 3;
  o.relative_gap_limit = 0.01;
  auto doc = problem::build_problem(*conn, o);
  bench::must(doc.has_value());
  return problem::problem_text(*doc);
}

// The large school's get_state reply with 3 batches of 5 timetables.
std::string state_reply_text() {
  state::AppState app = state::AppState::create();
  auto conn = bench::open_large_school();
  bench::must(conn.has_value());
  bench::add_portfolio(*conn);
  app.project->connection.emplace(std::move(conn).value());
  commands::Dispatcher dispatcher(app, state::AppHandle{std::make_shared<bench::NoSolverHost>(),
                                                        std::make_shared<events::NullEventSink>()});
  std::string reply;
  bool resolved = false;
  dispatcher.dispatch("get_state", json::Value::object(), commands::Responder([&](bool ok, std::string text) {
                        resolved = ok;
                        reply = std::move(text);
                      }));
  bench::must(resolved);
  app.project->connection.reset();
  return reply;
}

void vestrano_parse(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    auto v = json::parse(*text);
    if (!v) {
      state.SkipWithError(v.error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void vestrano_write(benchmark::State& state, const std::string* text) {
  auto v = json::parse(*text);
  bench::must(v.has_value());
  for (auto _ : state) {
    std::string out = json::to_text(*v);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

#ifdef VESTRANO_HAVE_RAPIDJSON
// The DOM parse with full-precision floats, as our reader always gives.
void rapidjson_parse(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(text->data(), text->size());
    if (d.HasParseError()) {
      state.SkipWithError("RapidJSON refused the text");
      break;
    }
    benchmark::DoNotOptimize(d);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void rapidjson_write(benchmark::State& state, const std::string* text) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(text->data(), text->size());
  bench::must(!d.HasParseError());
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    std::string out(buffer.GetString(), buffer.GetSize());
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}
#endif

#ifdef VESTRANO_HAVE_NLOHMANN
void nlohmann_parse(benchmark::State& state, const std::string* text) {
  for (auto _ : state) {
    auto v = nlohmann::json::parse(*text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}

void nlohmann_dump(benchmark::State& state, const std::string* text) {
  auto v = nlohmann::json::parse(*text);
  for (auto _ : state) {
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text->size()));
}
#endif

// Registers, for each text, our parse beside the peers' parses, then our
// write beside the peers' writes. The texts are built once, before any timing.
const bool registered = [] {
  struct Text {
    const char* name;
    std::string (*make)();
  };
  static const Text kTexts[] = {
      {"stored_5mb", stored_text}, {"problem", problem_text}, {"state_reply", state_reply_text}};
  for (const Text& t : kTexts) {
    const std::string* text = new std::string(t.make());  // lives as long as the run
    const std::string name = t.name;
    auto add = [&](const char* what, void (*fn)(benchmark::State&, const std::string*)) {
      benchmark::RegisterBenchmark((name + "/" + what).c_str(), fn, text)->Unit(benchmark::kMillisecond);
    };
    add("parse/vestrano", vestrano_parse);
#ifdef VESTRANO_HAVE_RAPIDJSON
    add("parse/rapidjson", rapidjson_parse);
#endif
#ifdef VESTRANO_HAVE_NLOHMANN
    add("parse/nlohmann", nlohmann_parse);
#endif
    add("write/vestrano", vestrano_write);
#ifdef VESTRANO_HAVE_RAPIDJSON
    add("write/rapidjson", rapidjson_write);
#endif
#ifdef VESTRANO_HAVE_NLOHMANN
    add("write/nlohmann", nlohmann_dump);
#endif
  }
  return true;
}();

}  // namespace
