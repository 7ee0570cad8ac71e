# Writes a C++ header that holds a text file as a raw string literal:
#   cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier -P embed_text.cmake
file(READ ${INPUT} content)
set(delimiter "TAVTEXT")
string(FIND "${content}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string end marker )${delimiter}\"")
endif()
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#pragma once\n"
  "#include <string_view>\n"
  "inline constexpr std::string_view ${NAME} = R\"${delimiter}(${content})${delimiter}\";\n")
