// Command-line form of the independent checker, for benchmark scripts:
//   vestrano-check-timetable PROBLEM.json SESSIONS.json
// SESSIONS.json holds a list of placed sessions, or a solver message whose
// "sessions" (or "solution"."sessions") is one. Prints each breach on its own
// line and exits 1 when there is any, 0 when the timetable keeps every hard rule.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/json/text.h"
#include "tests/checker/hard_rules.h"

namespace {

bool read_json(const char* path, vestrano::json::Value& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buf;
  buf << in.rdbuf();
  auto parsed = vestrano::json::parse(buf.str());
  if (!parsed) return false;
  out = std::move(*parsed);
  return true;
}

const vestrano::json::Value* sessions_of(const vestrano::json::Value& v) {
  if (v.is_array()) return &v;
  if (!v.is_object()) return nullptr;
  if (const auto* s = v.find("sessions"); s != nullptr && s->is_array()) return s;
  if (const auto* sol = v.find("solution"); sol != nullptr) return sessions_of(*sol);
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PROBLEM.json SESSIONS.json\n", argv[0]);
    return 2;
  }
  vestrano::json::Value problem, answer;
  if (!read_json(argv[1], problem) || !read_json(argv[2], answer)) {
    std::fprintf(stderr, "cannot read the problem or the answer as JSON\n");
    return 2;
  }
  const vestrano::json::Value* sessions = sessions_of(answer);
  if (sessions == nullptr) {
    std::fprintf(stderr, "the answer holds no list of sessions\n");
    return 2;
  }
  const auto breaches = vestrano::checker::hard_breaches(problem, *sessions);
  for (const auto& b : breaches) std::printf("%s\n", b.c_str());
  return breaches.empty() ? 0 : 1;
}
