// Lookup of the built-in examples among the embedded documents, and the menu
// list built afresh from their texts on each call.
#include "core/examples/builtin_examples.h"

#include "core/examples/embedded_files.h"
#include "core/records/arguments.h"

namespace vestrano::examples {

// The size is part of the type here and in the header, so adding an id means changing both. Too
// many ids fail to compile, but too few would leave empty ones at the end.
const std::array<std::string_view, 16>& builtin_example_ids() {
  static constexpr std::array<std::string_view, 16> ids{
      "case1_academia",   "case2_ies",        "case3_complejo",  "case4_universidad_q1",
      "case4_universidad_q2", "case5_turnos_intensificacion", "sample", "colegio_primaria",
      "ies_completo",     "uni_arquitectura", "uni_derecho",     "uni_fisica",
      "uni_ing_civil",    "uni_liberal_arts", "uni_medicina",    "uni_politecnica"};
  return ids;
}

std::optional<std::string_view> builtin_example_by_id(std::string_view id) {
  bool listed = false;
  for (std::string_view known : builtin_example_ids()) listed = listed || known == id;
  // The listing is checked first because the embedded set holds the whole examples folder; a file
  // there that is not listed must not be reachable by its name.
  if (!listed) return std::nullopt;
  for (const detail::EmbeddedFile& file : detail::embedded_files()) {
    if (file.name == id) return file.text;
  }
  return std::nullopt;
}

std::vector<BuiltinExampleInfo> list_builtin_example_names() {
  std::vector<BuiltinExampleInfo> out;
  out.reserve(builtin_example_ids().size());
  for (std::string_view id : builtin_example_ids()) {
    // The name starts as the id and is replaced only if the text is found and parses, so an
    // unreadable document still gets its menu entry.
    BuiltinExampleInfo info{std::string(id), std::string(id)};
    if (auto text = builtin_example_by_id(id)) {
      if (auto doc = problem_doc_from_str(*text)) info.name = doc->meta.name;
    }
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace vestrano::examples
