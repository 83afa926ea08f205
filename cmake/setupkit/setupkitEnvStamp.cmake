# Script mode, for setupkit_add_setup's ENV argument:
#   cmake -DSTAMP=<file> -DNAMES=<NAME,NAME,...> -P setupkitEnvStamp.cmake
# Rewrites STAMP only when one of the environment variables NAMES changed
# (set, unset or another value) since it was last written, so that a setup
# file depending on it is rebuilt then, and only then. The file holds a salt
# and a salted SHA-256 of the values, never the values: they may be secrets.
string(REPLACE "," ";" names "${NAMES}")
set(salt "")
set(old "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" old)
  string(REGEX MATCH "^[0-9a-zA-Z]+" salt "${old}")
endif()
if(NOT salt)
  string(RANDOM LENGTH 32 salt)
endif()
set(text "${salt}\n")
foreach(name IN LISTS names)
  if(DEFINED ENV{${name}})
    string(LENGTH "$ENV{${name}}" length)
    string(APPEND text "${name} ${length} $ENV{${name}}\n")
  else()
    string(APPEND text "${name} unset\n")
  endif()
endforeach()
string(SHA256 digest "${text}")
if(NOT old STREQUAL "${salt} ${digest}\n")
  file(WRITE "${STAMP}" "${salt} ${digest}\n")
endif()
