# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# makes the package again with dpkg-deb from its own contents, so that it
# does not depend on who made it or how. cpack gives its folders and its ar
# members the modes of the caller's umask; dpkg-deb writes every ar member
# and owner alike, sorts the files and takes every time from
# SOURCE_DATE_EPOCH (set by CPackDate.cmake), and the modes are made the
# usual ones first: folders and programs 755, other files 644.
find_program(_setupkit_dpkg_deb dpkg-deb)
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
  foreach(_step "-R;${_deb};${_tree}" "CHMOD" "--root-owner-group;-Zgzip;--build;${_tree};${_deb}")
    if(_step STREQUAL "CHMOD")
      execute_process(COMMAND chmod -R u+rwX,go=rX "${_tree}" RESULT_VARIABLE _rc)
    else()
      execute_process(COMMAND "${_setupkit_dpkg_deb}" ${_step} RESULT_VARIABLE _rc OUTPUT_QUIET)
    endif()
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "setupkit: making ${_deb} again with dpkg-deb failed (${_step}: ${_rc})")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${_tree}")
endforeach()
