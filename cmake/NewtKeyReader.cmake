# The programs replace newt's key reader (kit/newtkit.cpp): newt's forms
# must reach newtGetKey through the dynamic linker, so a definition in the
# program takes the place of newt's own. That holds when libnewt calls its
# own exported newtGetKey through its procedure linkage table, which shows as
# a relocation against the symbol. A newt built to bind the call inside the
# library would leave Ctrl-A as Home and let Escape end every form: refuse it
# here, with the reason, rather than ship programs whose keys are wrong.
find_program(SOV_READELF NAMES readelf REQUIRED)
set(_sov_newt_lib "")
foreach(lib IN LISTS SOV_NEWT_LINK_LIBRARIES)
  if(lib MATCHES "newt")
    set(_sov_newt_lib "${lib}")
  endif()
endforeach()
if(NOT _sov_newt_lib)
  message(FATAL_ERROR "libnewt: pkg-config named no library file for newt")
endif()
file(REAL_PATH "${_sov_newt_lib}" _sov_newt_real)
execute_process(COMMAND ${SOV_READELF} -rW "${_sov_newt_real}"
  OUTPUT_VARIABLE _sov_newt_relocs RESULT_VARIABLE _sov_readelf_result)
if(NOT _sov_readelf_result EQUAL 0)
  message(FATAL_ERROR "libnewt: cannot read the relocations of ${_sov_newt_real}")
endif()
if(NOT _sov_newt_relocs MATCHES "(JUMP_SLOT|GLOB_DAT)[^\n]* newtGetKey")
  message(FATAL_ERROR
    "libnewt (${_sov_newt_real}) calls its key reader newtGetKey inside the library, "
    "so the programs' own key reader (Ctrl-A passed on, Escape dropped) would never be used. "
    "This newt cannot be used; build against a libnewt that exports and calls newtGetKey dynamically.")
endif()
message(STATUS "libnewt calls newtGetKey through the dynamic linker: ${_sov_newt_real}")
