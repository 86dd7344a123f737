# Writes the SHA-256 of the built service executable into a header the client compiles in.
# Usage: cmake -DINPUT=<VelquoraSSDServer.exe> -DOUTPUT=<header> -P ServerDigest.cmake
file(SHA256 "${INPUT}" digest)
file(WRITE "${OUTPUT}" "#pragma once\n// Generated at build time from the service executable built with this client.\ninline constexpr char kServerDigestHex[] = \"${digest}\";\n")
