# setupkit's CMake package: the imported builder setupkit::setupkit and
# setupkit_add_setup, which builds a setup file as a target of the project.
#
#   find_package(setupkit CONFIG REQUIRED)
#   setupkit_add_setup(TARGET quorvix_setup MANIFEST setup.toml
#                      OUTPUT Quorvix-Setup.exe ARCH x86
#                      [STUB path/setup.exe] [SIGN "osslsigncode sign … -in {in} -out {out}"]
#                      [DEFINES NAME=VALUE …] [ENV NAME …] [OPTIONS --no-warn CODE …])
#
# The setup file is rebuilt when the manifest, a file it names, the stub or
# setupkit itself changes, and not otherwise: the build writes a dependency
# file (setupkit build --depfile) that the generator reads. ENV names the
# environment variables the manifest reads (${env:NAME}): a changed value
# rebuilds the setup file at the next build too.
set(_setupkit_env_stamp_script "${CMAKE_CURRENT_LIST_DIR}/setupkitEnvStamp.cmake")
get_filename_component(_setupkit_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET setupkit::setupkit)
  if(EXISTS "${_setupkit_prefix}/bin/setupkit.exe")
    set(_setupkit_program "${_setupkit_prefix}/bin/setupkit.exe")
  else()
    set(_setupkit_program "${_setupkit_prefix}/bin/setupkit")
  endif()
  if(NOT EXISTS "${_setupkit_program}")
    set(${CMAKE_FIND_PACKAGE_NAME}_FOUND FALSE)
    set(${CMAKE_FIND_PACKAGE_NAME}_NOT_FOUND_MESSAGE "the builder ${_setupkit_program} is missing")
    return()
  endif()
  add_executable(setupkit::setupkit IMPORTED)
  set_target_properties(setupkit::setupkit PROPERTIES IMPORTED_LOCATION "${_setupkit_program}")
endif()

# Builds OUTPUT (relative to the current binary folder) from MANIFEST
# (relative to the current source folder) as the target TARGET, built by
# default. ARCH picks the installed stub (x86, the default, or x64); STUB
# names another one. DEFINES are handed on as --define NAME=VALUE, SIGN as
# --sign, OPTIONS as they are. ENV NAME…: the target TARGET_environment
# checks these environment variables at every build and rewrites
# OUTPUT.env (a salted digest, not the values) when one changed.
function(setupkit_add_setup)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;MANIFEST;OUTPUT;ARCH;STUB;SIGN" "DEFINES;OPTIONS;ENV")
  foreach(required TARGET MANIFEST OUTPUT)
    if(NOT arg_${required})
      message(FATAL_ERROR "setupkit_add_setup: ${required} is missing")
    endif()
  endforeach()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "setupkit_add_setup: unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(manifest "${arg_MANIFEST}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(output "${arg_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(depfile "${output}.d")
  set(command setupkit::setupkit build "${manifest}" -o "${output}" --depfile "${depfile}" --quiet)
  if(arg_ARCH)
    list(APPEND command --arch "${arg_ARCH}")
  endif()
  if(arg_STUB)
    get_filename_component(stub "${arg_STUB}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND command --stub "${stub}")
  endif()
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND command --define "${define}")
  endforeach()
  if(arg_SIGN)
    list(APPEND command --sign "${arg_SIGN}")
  endif()
  list(APPEND command ${arg_OPTIONS})
  set(depends "${manifest}" "$<TARGET_FILE:setupkit::setupkit>")
  if(arg_ENV)
    foreach(name IN LISTS arg_ENV)
      if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
        message(FATAL_ERROR "setupkit_add_setup: ENV ${name} is no environment variable name")
      endif()
    endforeach()
    string(JOIN "," names ${arg_ENV})
    add_custom_target(${arg_TARGET}_environment
      COMMAND ${CMAKE_COMMAND} "-DSTAMP=${output}.env" "-DNAMES=${names}" -P "${_setupkit_env_stamp_script}"
      BYPRODUCTS "${output}.env"
      COMMENT ""
      VERBATIM)
    list(APPEND depends "${output}.env")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${command}
    DEPENDS ${depends}
    DEPFILE "${depfile}"
    COMMENT "Building setup file ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${arg_TARGET} ALL DEPENDS "${output}")
  if(arg_ENV)
    add_dependencies(${arg_TARGET} ${arg_TARGET}_environment)
  endif()
endfunction()
