# Debian's hardening flags (dpkg-buildflags, with every hardening feature on:
# stack protector, fortified C library calls, format checks, read-only
# relocations bound at start), for the programs and libraries the packages
# carry. The build type keeps choosing optimisation and debugging
# information. Off for the sanitizer and fuzzing builds, which bring their
# own instrumentation.
option(SOV_HARDENING "Compile and link with the hardening flags of dpkg-buildflags" ON)
if(NOT SOV_HARDENING OR SOV_SANITIZE OR SOV_FUZZ)
  return()
endif()
find_program(SOV_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT SOV_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found: built without Debian's hardening flags")
  return()
endif()

function(sov_dpkg_buildflags var out)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${SOV_DPKG_BUILDFLAGS} --get ${var}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${var} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # Optimisation and debugging information stay the build type's.
  list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

sov_dpkg_buildflags(CPPFLAGS sov_cppflags)
sov_dpkg_buildflags(CFLAGS sov_cflags)
sov_dpkg_buildflags(CXXFLAGS sov_cxxflags)
sov_dpkg_buildflags(LDFLAGS sov_ldflags)
# _FORTIFY_SOURCE needs an optimised build (a debug build would only warn).
# One generator expression per flag: a list inside one would be split.
foreach(flag IN LISTS sov_cppflags)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${flag}>")
endforeach()
foreach(flag IN LISTS sov_cflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:C>:${flag}>")
endforeach()
foreach(flag IN LISTS sov_cxxflags)
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
endforeach()
add_link_options(${sov_ldflags})
message(STATUS "Hardening flags: ${sov_cppflags} ${sov_cxxflags} ${sov_ldflags}")
