# Floors: one static library per folder of the setup (src/<folder>) and per
# room of setupkit (tools/setupkit/kit/<room>), each seeing the headers of
# its own folder and of the floors it links, and no others.
#
# Every header is included by a path that begins with its folder
# ("install/unpack.h", "kit/io/file_io.h"). A floor's include root is a
# folder of the build holding a single link, under that name, to its source
# folder; a library puts only its own root on its include path and gets the
# roots of the floors it links through them. An include of a folder the
# library does not link finds no file, and the build stops there. A path
# that climbs out of the file's own folder ("../ui/welcome_layout.h") would get
# round the roots, so configuring refuses one.

# Sets OUT to the include root of floor TARGET.
function(setup_floor_root target out)
  set(${out} ${CMAKE_BINARY_DIR}/floors/${target} PARENT_SCOPE)
endfunction()

# setup_add_floor(TARGET BASE base FOLDER folder [SOURCES ...] [LINKS ...])
# Adds static library TARGET of SOURCES, whose headers are BASE/FOLDER and
# are included as "FOLDER/name.h", linking LINKS (the floors below it and the
# libraries it needs) for its users too.
function(setup_add_floor target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE;FOLDER" "SOURCES;LINKS")
  setup_floor_root(${target} root)
  get_filename_component(parent ${root}/${arg_FOLDER} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${arg_BASE}/${arg_FOLDER} ${root}/${arg_FOLDER} SYMBOLIC)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${arg_BASE}/${arg_FOLDER}/*.h ${arg_BASE}/${arg_FOLDER}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
    if(climbing)
      message(FATAL_ERROR "${file} includes a header by a path out of its folder (${climbing}); "
                          "name it from its floor's folder, as \"package/records.h\"")
    endif()
  endforeach()
  add_library(${target} STATIC ${arg_SOURCES})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${arg_LINKS})
endfunction()
