# What `cmake --install` puts where for setupkit, and the Debian package
# CPack makes of it (cpack -G DEB in the native build folder):
#   bin/setupkit                  the builder
#   lib/setupkit/setup-x86.exe    the stubs, where the builder looks by default
#   lib/setupkit/setup-x64.exe
#   lib/cmake/setupkit/           the CMake package (find_package(setupkit))
#   share/doc/setupkit/           README.md and docs/
#   share/man/man1/setupkit.1     the manual page
include(CMakePackageConfigHelpers)

# Installed folders get the same modes whatever the umask of the one who
# installs (files and programs have theirs from install(); the package's are
# made the same by CPackNormalize.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

file(STRINGS "${PROJECT_SOURCE_DIR}/tools/setupkit/kit/commands/version.h" _setupkit_version_line
     REGEX "kSetupKitVersion = \"[0-9.]+\"")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" SETUPKIT_VERSION "${_setupkit_version_line}")

install(TARGETS setupkit RUNTIME DESTINATION bin COMPONENT setupkit)
# The stubs are copied beside setupkit when the Windows builds exist; an
# install (and so the Debian package) without them fails, saying how to get
# them, instead of leaving lib/setupkit/ empty.
foreach(arch x86 x64)
  set(_stub "$<TARGET_FILE_DIR:setupkit>/setup-${arch}.exe")
  install(CODE "if(NOT EXISTS \"${_stub}\")
  message(FATAL_ERROR \"setupkit: the ${arch} setup stub ${_stub} is missing, and setupkit is of no use without it: \"
                      \"build the builder with its stubs (cmake --preset builder && cmake --build --preset builder) \"
                      \"and install that build, or build the Windows presets win-x86 and win-x64 first\")
endif()" COMPONENT setupkit)
  install(FILES "${_stub}" DESTINATION lib/setupkit COMPONENT setupkit)
endforeach()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION share/doc/setupkit COMPONENT setupkit)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/" DESTINATION share/doc/setupkit/docs COMPONENT setupkit
        PATTERN "setupkit.1" EXCLUDE)
install(FILES "${PROJECT_SOURCE_DIR}/docs/setupkit.1" DESTINATION share/man/man1 COMPONENT setupkit)

write_basic_package_version_file("${PROJECT_BINARY_DIR}/setupkitConfigVersion.cmake"
                                 VERSION ${SETUPKIT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/setupkitConfig.cmake" "${CMAKE_CURRENT_LIST_DIR}/setupkitEnvStamp.cmake"
              "${PROJECT_BINARY_DIR}/setupkitConfigVersion.cmake"
        DESTINATION lib/cmake/setupkit COMPONENT setupkit)

# The Debian package: setupkit_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME setupkit)
set(CPACK_PACKAGE_VERSION ${SETUPKIT_VERSION})
set(CPACK_PACKAGE_VENDOR Veltrane)
set(CPACK_PACKAGE_CONTACT "Veltrane build team <build@veltrane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Builds self-extracting Quorvix setup files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osslsigncode, cmake")
set(CPACK_PACKAGE_DESCRIPTION "setupkit packs files into a Quorvix setup file, inspects, verifies and\nextracts setup files, and signs them through a signing tool. The package\nholds the builder, both setup stubs, a CMake package and the manual.")
set(CPACK_COMPONENTS_ALL setupkit)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${PROJECT_BINARY_DIR}/packages")
# Every time in the package is SOURCE_DATE_EPOCH; when it is not set, the
# date of the commit the tree was built from (CPackDate.cmake runs in cpack).
set(SETUPKIT_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/CPackDate.cmake.in" "${PROJECT_BINARY_DIR}/CPackDate.cmake" @ONLY)
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackDate.cmake")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/CPackNormalize.cmake")
include(CPack)
