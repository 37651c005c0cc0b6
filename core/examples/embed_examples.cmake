# Build step: writes a C++ source that holds every examples/*.json file as a
# byte array, named by its file name without ".json". Run with
# -DEXAMPLES_DIR=<folder> -DOUTPUT=<file.cpp>.
file(GLOB files "${EXAMPLES_DIR}/*.json")
list(SORT files)
set(arrays "")
set(entries "")
set(index 0)
foreach(file ${files})
  get_filename_component(stem "${file}" NAME_WE)
  file(READ "${file}" bytes HEX)
  string(LENGTH "${bytes}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${bytes}0};\n")
  string(APPEND entries "    {\"${stem}\", std::string_view(reinterpret_cast<const char*>(kFile${index}), ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(text "// Generated at build time from the examples folder; do not edit.\n")
string(APPEND text "#include \"core/examples/embedded_files.h\"\n\n")
string(APPEND text "namespace vestrano::examples::detail {\nnamespace {\n${arrays}}  // namespace\n\n")
string(APPEND text "const std::vector<EmbeddedFile>& embedded_files() {\n")
string(APPEND text "  static const std::vector<EmbeddedFile> files{\n${entries}  };\n  return files;\n}\n\n")
string(APPEND text "}  // namespace vestrano::examples::detail\n")
# Written every time the step runs (it runs only when the folder changed), so
# the output is always newer than what it was made from.
file(WRITE "${OUTPUT}" "${text}")
