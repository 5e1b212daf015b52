# Turns a text file into a C++ source defining `const std::string_view vantor::<SYMBOL>` with the
# file's bytes, so that the program carries the file inside itself.
# Usage: cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR length "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace vantor {\n\n"
  "extern const std::string_view ${SYMBOL};\n\n"
  "namespace {\n"
  "const char kBytes[${length} + 1] = {\n    ${bytes}'\\0'};\n"
  "} // namespace\n\n"
  "const std::string_view ${SYMBOL}(kBytes, ${length});\n\n"
  "} // namespace vantor\n")
