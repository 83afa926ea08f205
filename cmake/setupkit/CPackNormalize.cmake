# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# makes the package again with dpkg-deb from its own contents, so that it
# does not depend on who made it or how. cpack gives its folders and its ar
# members the modes of the caller's umask; dpkg-deb writes every ar member
# and owner alike, sorts the files and takes every time from
# SOURCE_DATE_EPOCH (set by CPackDate.cmake), and the modes are made the
# usual ones first: folders and programs 755, other files 644.
find_program(_setupkit_dpkg_deb dpkg-deb)

# Runs one step of the remaking; a failed step fails the packaging.
function(_setupkit_step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "setupkit: making the package again failed (${ARGN}: ${rc})")
  endif()
endfunction()

foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _deb MATCHES "\\.deb$")
    continue()
  endif()
  if(NOT _setupkit_dpkg_deb)
    message(WARNING "setupkit: dpkg-deb not found: ${_deb} keeps the modes of this umask")
    continue()
  endif()
  set(_tree "${CPACK_TOPLEVEL_DIRECTORY}/setupkit-normalize")
  file(REMOVE_RECURSE "${_tree}")
  _setupkit_step("${_setupkit_dpkg_deb}" -R "${_deb}" "${_tree}")
  _setupkit_step(chmod -R u+rwX,go=rX "${_tree}")
  _setupkit_step("${_setupkit_dpkg_deb}" --root-owner-group -Zgzip --build "${_tree}" "${_deb}")
  file(REMOVE_RECURSE "${_tree}")
endforeach()
