// The name a save dialog's answer is stored under: the filter's extension is
// added when the typed name lacks it, and only then.
#include <gtest/gtest.h>

#include "shell/save_name.h"

namespace vestrano::shell {
namespace {

TEST(SaveName, AddsTheFiltersExtensionOnlyWhenTheNameLacksIt) {
  const std::vector<std::string> vestrano = {"vestrano"};
  struct Case {
    const char* typed;
    std::vector<std::string> extensions;
    const char* stored;
  };
  const Case cases[] = {
      {"/home/ana/prueba1", vestrano, "/home/ana/prueba1.vestrano"},
      {"/home/ana/prueba1.vestrano", vestrano, "/home/ana/prueba1.vestrano"},
      {"/home/ana/Prueba1.VESTRANO", vestrano, "/home/ana/Prueba1.VESTRANO"},
      // Another extension is part of the name: the filter would not show it.
      {"/home/ana/horario.2025", vestrano, "/home/ana/horario.2025.vestrano"},
      {"/home/ana/prueba1.vestrano.bak", vestrano, "/home/ana/prueba1.vestrano.bak.vestrano"},
      {"/home/ana/prueba1vestrano", vestrano, "/home/ana/prueba1vestrano.vestrano"},
      // A name that is only the extension is a hidden file without a name.
      {"/home/ana/.vestrano", vestrano, "/home/ana/.vestrano.vestrano"},
      {"/home/mi.carpeta/prueba", vestrano, "/home/mi.carpeta/prueba.vestrano"},
      {"/home/ana/prueba con espacios", vestrano, "/home/ana/prueba con espacios.vestrano"},
      {"/home/ana/horario.json", {"vestrano", "json"}, "/home/ana/horario.json"},
      {"/home/ana/horario", {"vestrano", "json"}, "/home/ana/horario.vestrano"},
      // Nothing to add: no filter, or one that takes any name.
      {"/home/ana/prueba1", {}, "/home/ana/prueba1"},
      {"/home/ana/prueba1", {"*"}, "/home/ana/prueba1"},
      {"/home/ana/prueba1", {""}, "/home/ana/prueba1"},
      {"", vestrano, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(with_filter_extension(c.typed, c.extensions), c.stored) << c.typed;
  }
}

}  // namespace
}  // namespace vestrano::shell
