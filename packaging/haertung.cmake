# SPDX-License-Identifier: GPL-3.0-or-later
# Hardening flags for every target of a build outside dpkg-buildpackage
# (included before the first target; the package build gets the same flags
# from debhelper and leaves this out). debian/rules gives them, as
# dpkg-buildflags makes them with the package's own settings, so that both
# builds are hardened alike. Without dpkg-buildflags (another distribution)
# the same features are asked of the compiler directly.
include(CheckCXXCompilerFlag)

set(dust_cppflags "")
set(dust_cxxflags "")
set(dust_ldflags "")
find_program(DUST_DPKG_BUILDFLAGS dpkg-buildflags)
if(DUST_DPKG_BUILDFLAGS)
  foreach(art CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND make -s --no-print-directory -f debian/rules dust-buildflags-${art}
                    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                    OUTPUT_VARIABLE wert OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_VARIABLE fehler)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "debian/rules dust-buildflags-${art} failed: ${fehler}")
    endif()
    separate_arguments(wert UNIX_COMMAND "${wert}")
    string(TOLOWER ${art} klein)
    set(dust_${klein} ${wert})
  endforeach()
  # Optimisation and debug information are the build type's business. The
  # prefix map goes too: a developer's build keeps the real paths, so that
  # debuggers and test messages name the files where they lie. The package
  # build keeps it (its source directory becomes "."), which makes the
  # package the same whatever path it was built at.
  list(FILTER dust_cxxflags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
else()
  set(dust_cppflags -D_FORTIFY_SOURCE=3)
  set(dust_cxxflags -fstack-protector-strong -Wformat -Werror=format-security)
  set(dust_ldflags -Wl,-z,relro -Wl,-z,now)
  check_cxx_compiler_flag(-fcf-protection DUST_HAT_CF_PROTECTION)
  if(DUST_HAT_CF_PROTECTION)
    list(APPEND dust_cxxflags -fcf-protection)
  endif()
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
add_link_options(${dust_ldflags})
