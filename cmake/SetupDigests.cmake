# Writes the SHA-256 of every file the client's set-up may copy from a drive into a header the
# client compiles in: the programs built with it, its skin and language files, and the accepted
# bridge libraries (the repository's list, plus the emulator's in a test build).
# Usage: cmake -DOUTPUT=<header> -DFILES_LIST=<file> -DBRIDGE_LIST=<file> [-DEXTRA_BRIDGE=<dll>]
#        -P SetupDigests.cmake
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

set(bridge_digests "")
file(STRINGS "${BRIDGE_LIST}" lines)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  string(TOLOWER "${line}" line)
  if(NOT line MATCHES "^[0-9a-f]+$" OR NOT line MATCHES "^................................................................$")
    message(FATAL_ERROR "${BRIDGE_LIST}: not a SHA-256 in hexadecimal: ${line}")
  endif()
  string(APPEND bridge_digests "    \"${line}\",\n")
endforeach()
if(EXTRA_BRIDGE)
  file(SHA256 "${EXTRA_BRIDGE}" digest)
  string(APPEND bridge_digests "    \"${digest}\",\n")
endif()

set(content "#pragma once\n// Generated at build time: the files the set-up may copy and their SHA-256.\n\n")
string(APPEND content "#include \"client/guard/KnownFile.h\"\n\n")
string(APPEND content "inline constexpr KnownFile kBuiltSetupFiles[] = {\n${entries}};\n\n")
string(APPEND content "// Ends with a null entry; the list itself may be empty.\n")
string(APPEND content "inline constexpr const char* kAcceptedBridgeLibraryDigests[] = {\n${bridge_digests}    nullptr,\n};\n")
# Written only when it changes, so that the client is not rebuilt for nothing.
set(previous "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
