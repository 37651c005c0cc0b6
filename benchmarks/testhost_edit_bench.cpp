// One setup edit followed by get_state, through the test host over loopback
// HTTP, on the large school: what the interface pays for every edit it makes
// (it reads the whole state again after each one). Goal: 15 ms median.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "large_school.h"
#include "testhost/testhost_client.h"

namespace {

using namespace vestrano;

// A temporary folder holding a project file with the large school; removed
// when the benchmark is done with it.
struct LargeSchoolFile {
  std::filesystem::path dir;
  std::string file;
  LargeSchoolFile() {
    dir = std::filesystem::temp_directory_path() / ("vestrano-testhost-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string path = (dir / "grande.vestrano").string();
    auto conn = db::create_project_file(path);
    if (conn && bench::fill_large_school(conn.value())) file = path;
  }
  ~LargeSchoolFile() { std::filesystem::remove_all(dir); }
};

void BM_EditThenGetState(benchmark::State& state) {
  LargeSchoolFile school;
  const std::string& file = school.file;
  if (file.empty()) return state.SkipWithError("no se pudo crear la escuela grande");
  auto host = testhost::TesthostProcess::start(VESTRANO_BUILD_DIR "/bin/vestrano-testhost");
  if (!host) return state.SkipWithError(host.error().c_str());
  testhost::LoopbackClient client(host->port(), host->token());
  std::string path_json;
  json::write_string(path_json, file);
  auto opened = client.invoke("open_project", R"({"path":)" + path_json + "}");
  if (!opened || opened->status != 200) return state.SkipWithError("open_project falló");

  std::vector<double> millis, edit_millis;
  size_t bytes = 0;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto edit = client.invoke("upsert_teacher", R"({"t":{"id":"T0","name":"Docente )" + std::to_string(n++ % 7) +
                                                    R"(","department":"Ciencias","max_hours":20}})");
    edit_millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    auto snapshot = client.invoke("get_state");
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!edit || !snapshot || edit->status != 200 || snapshot->status != 200) {
      state.SkipWithError("una llamada falló");
      break;
    }
    bytes = snapshot->body.size();
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  if (!millis.empty()) {
    state.counters["median_ms"] = median(millis);
    state.counters["edit_median_ms"] = median(edit_millis);
  }
  state.counters["state_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EditThenGetState)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
