# write_if_changed(PATH CONTENT): writes a generated file only when its content changes, so that
# nothing that includes it is rebuilt for nothing. For scripts run with cmake -P.
function(write_if_changed path content)
  set(previous "")
  if(EXISTS "${path}")
    file(READ "${path}" previous)
  endif()
  if(NOT previous STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()
