# Writes the SHA-256 of every file the client's set-up may copy from a drive into a header the
# client compiles in: the programs built with it and its skin and language files.
# Usage: cmake -DOUTPUT=<header> -DFILES_LIST=<file> -P SetupDigests.cmake
# FILES_LIST holds one "name|path" a line, names relative to the program folder with forward slashes.
set(entries "")
file(STRINGS "${FILES_LIST}" files)
foreach(pair IN LISTS files)
  string(REPLACE "|" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  file(SHA256 "${path}" digest)
  string(REPLACE "/" "\\\\" windows_name "${name}")
  string(APPEND entries "    {L\"${windows_name}\", \"${digest}\"},\n")
endforeach()

set(content "#pragma once\n// Generated at build time: the files the set-up may copy and their SHA-256.\n\n")
string(APPEND content "#include \"client/guard/KnownFile.h\"\n\n")
string(APPEND content "inline constexpr KnownFile kBuiltSetupFiles[] = {\n${entries}};\n\n")
include("${CMAKE_CURRENT_LIST_DIR}/WriteIfChanged.cmake")
write_if_changed("${OUTPUT}" "${content}")
