# velquora_administrator_manifest(TARGET DESCRIPTION): embeds a manifest that asks for
# administrator rights, for the processor architecture of the build, and a version block whose
# file description is DESCRIPTION, into the program TARGET.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VELQUORA_MANIFEST_ARCH amd64)
else()
  set(VELQUORA_MANIFEST_ARCH x86)
endif()

function(velquora_administrator_manifest target description)
  set(VELQUORA_MANIFEST_LEVEL requireAdministrator)
  velquora_embed_manifest(${target} "${description}")
endfunction()

# velquora_invoker_manifest(TARGET DESCRIPTION): a manifest that asks for no rights (asInvoker).
function(velquora_invoker_manifest target description)
  set(VELQUORA_MANIFEST_LEVEL asInvoker)
  velquora_embed_manifest(${target} "${description}")
endfunction()

function(velquora_embed_manifest target description)
  set(VELQUORA_MANIFEST_NAME ${target})
  set(VELQUORA_FILE_DESCRIPTION ${description})
  set(VELQUORA_MANIFEST_FILE ${CMAKE_CURRENT_BINARY_DIR}/${target}.exe.manifest)
  set(resource_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/manifest/administrator.manifest.in ${VELQUORA_MANIFEST_FILE} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/manifest/manifest.rc.in ${resource_script} @ONLY)
  target_sources(${target} PRIVATE ${resource_script})
endfunction()
