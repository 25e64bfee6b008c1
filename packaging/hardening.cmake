# Hardening flags, as Debian builds its packages: the compiler and linker
# flags that `dpkg-buildflags` gives with every hardening feature on
# (DEB_BUILD_MAINT_OPTIONS=hardening=+all), e.g. the stack protector,
# _FORTIFY_SOURCE, format checks and relocations made read-only at start.
# Debian's gcc makes position-independent executables by default.
#
# Only the hardening flags are taken: the optimisation level and -g stay
# those of CMAKE_BUILD_TYPE. Builds with sanitizers or libFuzzer get none of
# them (the sanitizers replace the checked functions), nor does a machine
# without dpkg-buildflags. _FORTIFY_SOURCE needs optimisation, so a Debug
# build goes without it.
option(BRINDLOW_HARDENING "Build with the hardening flags of dpkg-buildflags" ON)
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(BRINDLOW_HARDENING AND DPKG_BUILDFLAGS
   AND NOT (BRINDLOW_SANITIZE OR BRINDLOW_FUZZ OR BRINDLOW_TSAN))
  set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-O|^-g|^-ffile-prefix-map=")
        # Optimisation and debug information follow the build type; the
        # source path mapping is for reproducible package builds only.
      elseif(kind STREQUAL "LDFLAGS")
        add_link_options(${flag})
      elseif(flag MATCHES "^-D_FORTIFY_SOURCE")
        add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
      else()
        add_compile_options(${flag})
      endif()
    endforeach()
  endforeach()
  unset(ENV{DEB_BUILD_MAINT_OPTIONS})
endif()
