// Benchmark driver of the stand-in solver: runs one "solve" request on a
// problem document file and reports the time to the first timetable with no
// hard violation, the penalty, and how many timetables came out.
// Usage: vestrano-solver-bench FILE [--seed N] [--workers W] [--time S] [--portfolio P]
//                                   [--write-first OUT.json]
// --write-first saves the first streamed timetable (its progress message) for a checker.
// With --feasibility 1 it also times the search alone up to its first
// timetable with no hard violation (one worker, before any soft polishing).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json/text.h"
#include "engine/solver/model.h"
#include "engine/solver/search.h"
#include "engine/solver/solver.h"

using vestrano::json::Value;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--seed N] [--workers W] [--time S] [--portfolio P]\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  auto doc = vestrano::json::parse(buf.str());
  if (!doc) {
    std::fprintf(stderr, "bad JSON: %s\n", doc.error().message.c_str());
    return 2;
  }
  Value problem = std::move(*doc);
  Value& meta = problem["meta"];
  bool feasibility = false;
  std::string write_first;
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    const char* v = argv[i + 1];
    if (k == "--feasibility") feasibility = std::atoi(v) != 0;
    if (k == "--write-first") write_first = v;
    if (k == "--seed") meta["seed"] = static_cast<long long>(std::atoll(v));
    else if (k == "--workers") meta["workers"] = std::atoi(v);
    else if (k == "--time") meta["time_limit_seconds"] = std::atof(v);
    else if (k == "--portfolio") meta["portfolio"] = std::atoi(v);
  }
  if (feasibility) {
    namespace s = vestrano::engine::search;
    std::string error;
    auto p = s::read_problem(problem, error);
    if (!p) {
      std::fprintf(stderr, "bad problem: %s\n", error.c_str());
      return 2;
    }
    const s::Instance in = s::build_instance(*p, s::build_units(*p));
    s::SearchLimits limits;
    limits.deadline = s::Clock::now() + std::chrono::seconds(120);
    limits.effort = 1;
    const s::Outcome out =
        s::run_search(in, s::mix_seed(static_cast<uint64_t>(p->meta.seed), 0), {}, {}, {}, limits);
    std::printf("feasible=%d first_feasible_ms=%.0f\n", out.feasible ? 1 : 0, out.first_feasible_ms);
  }
  Value request = Value::object({{"id", "bench"}, {"op", "solve"}, {"problem", problem}});
  const auto t0 = std::chrono::steady_clock::now();
  double first_ms = -1;
  int streamed = 0;
  std::atomic<bool> stop{false};
  Value reply = vestrano::engine::solve_request(
      request,
      [&](const Value& message) {
        if (first_ms < 0) {
          first_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
          if (!write_first.empty()) std::ofstream(write_first, std::ios::binary) << vestrano::json::to_text(message);
        }
        ++streamed;
      },
      stop);
  const double total_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  const Value* status = reply.find("status");
  const Value* obj = reply.find("objective_value");
  std::string quality = reply.find("quality") != nullptr ? vestrano::json::to_text(*reply.find("quality")) : "null";
  std::printf("status=%s first_ms=%.0f total_ms=%.0f timetables=%d penalty=%s quality=%s\n",
              status != nullptr && status->is_string() ? std::string(status->as_string()).c_str() : "?", first_ms, total_ms,
              streamed, obj != nullptr && obj->is_number() ? vestrano::json::double_text(obj->as_number()).c_str() : "null",
              quality.c_str());
  if (status != nullptr && status->is_string() && status->as_string() == "INFEASIBLE") {
    const Value* d = reply.find("diagnosis");
    if (d != nullptr) std::printf("diagnosis=%s\n", vestrano::json::to_text(*d).c_str());
  }
  return 0;
}
