// Entry of the stand-in solver: `vestrano-engine repl` runs the line loop.
// VESTRANO_ENGINE_SCRIPT, read only here, switches on the scripted mode that
// tests of the solver interface use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/repl.h"
#include "engine/script.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "repl") != 0) {
    std::fputs("uso: vestrano-engine repl\n", stderr);
    return 2;
  }
  std::optional<vestrano::engine::Script> script;
  if (const char* text = std::getenv("VESTRANO_ENGINE_SCRIPT"); text && *text) {
    auto loaded = vestrano::engine::Script::load(text);
    if (!loaded) {
      std::fprintf(stderr, "vestrano-engine: %s\n", loaded.error().c_str());
      return 2;
    }
    script = std::move(loaded).value();
  }
  return vestrano::engine::run_repl(script ? &*script : nullptr);
}
