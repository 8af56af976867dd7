# sources_below(<var> <folder>): every header and source below the folder (relative to ROOT).
function(sources_below var folder)
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.cc")
  set(${var} "${files}" PARENT_SCOPE)
endfunction()

# fail_on_offenders(<message> <offenders...>): fails with the message and one offender a line, when
# there is any.
function(fail_on_offenders what)
  if(ARGN)
    string(REPLACE ";" "\n" text "${ARGN}")
    message(FATAL_ERROR "${what}:\n${text}")
  endif()
endfunction()

# check_includes(<folders> <regex> <message>): fails with the message and the offending lines when a
# header or source below one of the folders (relative to ROOT) has an #include line matching regex.
function(check_includes folders regex what)
  set(offenders "")
  foreach(folder IN LISTS folders)
    sources_below(files "${folder}")
    foreach(f IN LISTS files)
      file(STRINGS "${f}" hits REGEX "${regex}")
      if(hits)
        list(APPEND offenders "${f}: ${hits}")
      endif()
    endforeach()
  endforeach()
  fail_on_offenders("${what}" ${offenders})
endfunction()
