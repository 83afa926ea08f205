# Script mode: builds one Windows setup stub (setup.exe) from this source
# tree for the builder-only build (SETUP_BUILD_STUBS), as the win-x86 and
# win-x64 presets would:
#   cmake -DARCH=i686|x86_64 -DSOURCE=<tree> -DBINARY=<folder> -DGENERATOR=<name>
#         -DSETTINGS=<initial cache file> -P BuildStub.cmake
# The Windows libraries come from scripts/build-windows-deps.sh (built once
# into its cache outside the tree, reused afterwards). The folder is
# configured once (again when the package settings change) and built
# incrementally after that.
foreach(required ARCH SOURCE BINARY GENERATOR SETTINGS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "BuildStub.cmake: ${required} is not given")
  endif()
endforeach()

execute_process(COMMAND "${SOURCE}/scripts/build-windows-deps.sh" ${ARCH}
                OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "The Windows libraries for ${ARCH} could not be built (scripts/build-windows-deps.sh ${ARCH}, "
                      "which needs the packages of scripts/install-packages.sh build)")
endif()
# New package settings (the native build was configured with others) make
# the folder configured afresh, so that stubs and builder always agree.
set(kept "${BINARY}/setupkit-settings.cmake")
set(old_settings "")
if(EXISTS "${kept}")
  file(READ "${kept}" old_settings)
endif()
file(READ "${SETTINGS}" new_settings)
if(NOT old_settings STREQUAL new_settings)
  file(REMOVE "${BINARY}/CMakeCache.txt")
endif()
if(NOT EXISTS "${BINARY}/CMakeCache.txt")
  execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${BINARY}" -G "${GENERATOR}" -C "${SETTINGS}"
                          -DCMAKE_BUILD_TYPE=MinSizeRel
                          "-DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/toolchain-mingw-${ARCH}.cmake"
                          "-DSETUP_WINDOWS_DEPS=${prefix}"
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE "${BINARY}/CMakeCache.txt")
    message(FATAL_ERROR "Configuring the ${ARCH} setup stub in ${BINARY} failed")
  endif()
  file(COPY_FILE "${SETTINGS}" "${kept}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY}" --target setup RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Building the ${ARCH} setup stub in ${BINARY} failed")
endif()
