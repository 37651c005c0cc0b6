// The XML reader and the platform import on inputs of growing size: a real
// ITACA file, entity bombs that declare ever more references, and nesting far
// beyond the cap. Time per byte staying flat as the input grows shows that
// reading is linear.
#include <benchmark/benchmark.h>

#include <string>

#include "core/db/project_file.h"
#include "core/io/exchange.h"
#include "core/io/xml.h"

namespace {

// An ITACA file of a large secondary school: `teachers` teachers, a group and
// a subject for every two of them, six tasks per group, seven tramos.
std::string itaca_school(int teachers) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ITACA_HORARIOS version=\"3.0\">\n";
  out += "  <CENTRO nombre=\"IES Benicalap\"/>\n";
  for (int t = 1; t <= 7; ++t) {
    out += "  <TRAMO codigo=\"" + std::to_string(t) + "\" horainicio=\"0" + std::to_string(7 + t) +
           ":00\" horafin=\"0" + std::to_string(7 + t) + ":55\"/>\n";
  }
  for (int t = 0; t < teachers; ++t) {
    out += "  <PROFESOR codigo=\"P" + std::to_string(t) + "\" nombre=\"Profesora n\xC3\xBAmero " + std::to_string(t) +
           "\" departamento=\"Ciencias &amp; Letras\"/>\n";
  }
  for (int g = 0; g < teachers / 2; ++g) {
    out += "  <GRUPO codigo=\"G" + std::to_string(g) + "\" nombre=\"" + std::to_string(g % 4 + 1) + "\xC2\xBA ESO\"/>\n";
    out += "  <MATERIA codigo=\"M" + std::to_string(g) + "\" caracteristicarequerida=\"lab; proyector\"/>\n";
    out += "  <AULA codigo=\"A" + std::to_string(g) + "\" caracteristica=\"lab,proyector\"/>\n";
    for (int k = 0; k < 6; ++k) {
      out += "  <TAREA grupo=\"G" + std::to_string(g) + "\" materia=\"M" + std::to_string((g + k) % (teachers / 2)) +
             "\" profesor=\"P" + std::to_string((g * 2 + k) % teachers) + "\" horas=\"3\"/>\n";
    }
  }
  out += "</ITACA_HORARIOS>\n";
  return out;
}

// A document type that declares `n` entities each referring ten times to the
// one before, then uses the last one: expanded, it would grow as 10^n.
std::string entity_bomb(int n) {
  std::string out = "<!DOCTYPE bomb [<!ENTITY e0 \"lol\">";
  for (int i = 1; i <= n; ++i) {
    out += "<!ENTITY e" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) out += "&e" + std::to_string(i - 1) + ";";
    out += "\">";
  }
  out += "]><bomb>&e" + std::to_string(n) + ";<ok/></bomb>";
  return out;
}

std::string nested(int depth) {
  std::string out;
  for (int i = 0; i < depth; ++i) out += "<e a='1'>";
  for (int i = 0; i < depth; ++i) out += "</e>";
  return out;
}

void read_bench(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto root = vestrano::io::read_xml_document(text);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ReadItacaSchool(benchmark::State& state) { read_bench(state, itaca_school(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadItacaSchool)->Arg(100)->Arg(1000)->Arg(10000);

void BM_ReadEntityBomb(benchmark::State& state) { read_bench(state, entity_bomb(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadEntityBomb)->Arg(10)->Arg(1000)->Arg(100000);

void BM_ReadDeepNesting(benchmark::State& state) { read_bench(state, nested(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_ReadDeepNesting)->Arg(1000)->Arg(100000)->Arg(1000000);

// Reading and saving a school of 130 teachers into a fresh project with replace.
void BM_ImportItacaSchool(benchmark::State& state) {
  const std::string text = itaca_school(130);
  for (auto _ : state) {
    state.PauseTiming();
    auto conn = vestrano::db::open_memory_project();
    state.ResumeTiming();
    auto summary = vestrano::io::import_platform_content(*conn, vestrano::io::Platform::Itaca, text, true);
    if (!summary) state.SkipWithError("import failed");
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
}
BENCHMARK(BM_ImportItacaSchool)->Unit(benchmark::kMillisecond);

}  // namespace
