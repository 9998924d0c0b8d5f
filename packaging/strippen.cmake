# SPDX-License-Identifier: GPL-3.0-or-later
# Run by cpack on the staged files before it packs them: strips the binaries
# as Debian's dh_strip does (no symbols a run does not need, no compiler
# comment and note sections).
file(GLOB_RECURSE dust_dateien LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(datei IN LISTS dust_dateien)
  if(IS_SYMLINK "${datei}")
    continue()
  endif()
  file(READ "${datei}" kopf LIMIT 4 HEX)
  if(NOT kopf STREQUAL "7f454c46")
    continue()
  endif()
  if(datei MATCHES "\\.so(\\.[0-9]+)*$")
    set(art --strip-unneeded)
  else()
    set(art --strip-all)
  endif()
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note ${art} "${datei}"
                  RESULT_VARIABLE rc ERROR_VARIABLE fehler)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "strip ${datei}: ${fehler}")
  endif()
endforeach()
