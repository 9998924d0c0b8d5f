# SPDX-License-Identifier: GPL-3.0-or-later
# Hardening flags for every target of the build (included before the first
# target). Without dpkg-buildflags (another distribution) the same features are
# asked of the compiler directly.
include(CheckCXXCompilerFlag)

set(dust_cppflags "")
set(dust_cxxflags "")
set(dust_ldflags "")
find_program(DUST_DPKG_BUILDFLAGS dpkg-buildflags)
if(DUST_DPKG_BUILDFLAGS)
  foreach(art CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DUST_DPKG_BUILDFLAGS} --get ${art}
                    OUTPUT_VARIABLE wert OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${art} failed")
    endif()
    separate_arguments(wert UNIX_COMMAND "${wert}")
    string(TOLOWER ${art} klein)
    set(dust_${klein} ${wert})
  endforeach()
  # Optimisation and debug information are the build type's business.
  list(FILTER dust_cxxflags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
else()
  set(dust_cppflags -D_FORTIFY_SOURCE=2)
  set(dust_cxxflags -fstack-protector-strong -Wformat -Werror=format-security)
  set(dust_ldflags -Wl,-z,relro -Wl,-z,now)
endif()

# _FORTIFY_SOURCE needs an optimising build; without one glibc only warns.
foreach(f IN LISTS dust_cppflags)
  if(f MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${f}>)
  else()
    add_compile_options(${f})
  endif()
endforeach()
add_compile_options(${dust_cxxflags})
check_cxx_compiler_flag(-fcf-protection DUST_HAT_CF_PROTECTION)
if(DUST_HAT_CF_PROTECTION)
  add_compile_options(-fcf-protection)
endif()
add_link_options(${dust_ldflags})
