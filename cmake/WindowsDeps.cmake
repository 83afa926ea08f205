# The Windows builds' third-party libraries: libbz2 and libjpeg, built as static
# libraries by scripts/build-windows-deps.sh ARCH into a prefix outside the
# clone. Pass that prefix as -DSETUP_WINDOWS_DEPS=<prefix>; this file turns it
# into the imported targets BZip2::BZip2, JPEG::JPEG and divsufsort::divsufsort.
set(SETUP_WINDOWS_DEPS "" CACHE PATH
    "Prefix with include/ and lib/ of the Windows libbz2 and libjpeg (printed by scripts/build-windows-deps.sh ARCH)")

set(_deps_hint "Run scripts/build-windows-deps.sh ${CMAKE_SYSTEM_PROCESSOR} and pass the prefix it prints as -DSETUP_WINDOWS_DEPS=<prefix>.")
set(_deps_files include/bzlib.h lib/libbz2.a include/jpeglib.h include/jconfig.h lib/libjpeg.a
                include/divsufsort.h lib/libdivsufsort.a)
# Without a prefix, the script's default cache is searched for this
# architecture (the newest source versions win), so presets need no path.
if(NOT SETUP_WINDOWS_DEPS)
  if(DEFINED ENV{SETUP_DEPS_CACHE})
    set(_deps_cache "$ENV{SETUP_DEPS_CACHE}")
  else()
    set(_deps_cache "$ENV{HOME}/.cache/quorvix-setup-deps")
  endif()
  file(GLOB _deps_found "${_deps_cache}/*/${CMAKE_SYSTEM_PROCESSOR}/.stamp")
  if(NOT _deps_found)
    message(FATAL_ERROR "SETUP_WINDOWS_DEPS is not set and ${_deps_cache} has no ${CMAKE_SYSTEM_PROCESSOR} libraries. ${_deps_hint}")
  endif()
  # A folder made by an older recipe may lack a library added since: only
  # folders holding every file below count.
  list(SORT _deps_found COMPARE NATURAL ORDER DESCENDING)
  set(_deps_prefix "")
  foreach(_stamp IN LISTS _deps_found)
    get_filename_component(_candidate "${_stamp}" DIRECTORY)
    set(_complete TRUE)
    foreach(_f IN LISTS _deps_files)
      if(NOT EXISTS "${_candidate}/${_f}")
        set(_complete FALSE)
      endif()
    endforeach()
    if(_complete)
      set(_deps_prefix "${_candidate}")
      break()
    endif()
  endforeach()
  if(NOT _deps_prefix)
    message(FATAL_ERROR "${_deps_cache} has no ${CMAKE_SYSTEM_PROCESSOR} folder with all of the libraries. ${_deps_hint}")
  endif()
  set(SETUP_WINDOWS_DEPS "${_deps_prefix}" CACHE PATH "" FORCE)
  message(STATUS "Windows libraries from ${SETUP_WINDOWS_DEPS}")
endif()
foreach(_f IN LISTS _deps_files)
  if(NOT EXISTS "${SETUP_WINDOWS_DEPS}/${_f}")
    message(FATAL_ERROR "SETUP_WINDOWS_DEPS=${SETUP_WINDOWS_DEPS} has no ${_f}. ${_deps_hint}")
  endif()
endforeach()

# The builder writes "<versions> <arch>" into .stamp; a prefix for the other
# architecture would only fail later at link time, so refuse it here.
if(EXISTS "${SETUP_WINDOWS_DEPS}/.stamp")
  file(READ "${SETUP_WINDOWS_DEPS}/.stamp" _deps_stamp)
  string(STRIP "${_deps_stamp}" _deps_stamp)
  string(REGEX REPLACE "^.* " "" _deps_arch "${_deps_stamp}")
  if(NOT _deps_arch STREQUAL CMAKE_SYSTEM_PROCESSOR)
    message(FATAL_ERROR "SETUP_WINDOWS_DEPS=${SETUP_WINDOWS_DEPS} holds ${_deps_arch} libraries, this build is ${CMAKE_SYSTEM_PROCESSOR}. ${_deps_hint}")
  endif()
endif()

# bzlib.h includes windows.h on Windows; NOMINMAX keeps its min/max macros
# away from std::min and std::max in the code that uses the reader.
add_library(BZip2::BZip2 STATIC IMPORTED)
set_target_properties(BZip2::BZip2 PROPERTIES
  IMPORTED_LOCATION "${SETUP_WINDOWS_DEPS}/lib/libbz2.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SETUP_WINDOWS_DEPS}/include"
  INTERFACE_COMPILE_DEFINITIONS "NOMINMAX")

add_library(JPEG::JPEG STATIC IMPORTED)
set_target_properties(JPEG::JPEG PROPERTIES
  IMPORTED_LOCATION "${SETUP_WINDOWS_DEPS}/lib/libjpeg.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SETUP_WINDOWS_DEPS}/include")

add_library(divsufsort::divsufsort STATIC IMPORTED)
set_target_properties(divsufsort::divsufsort PROPERTIES
  IMPORTED_LOCATION "${SETUP_WINDOWS_DEPS}/lib/libdivsufsort.a"
  INTERFACE_INCLUDE_DIRECTORIES "${SETUP_WINDOWS_DEPS}/include")

set(BZIP2_FOUND TRUE)
set(JPEG_FOUND TRUE)
