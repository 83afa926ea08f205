# Script mode (cmake -DFROM=... -DTO=... -P CopyIfPresent.cmake): copies FROM to
# TO when FROM exists and differs; does nothing when FROM is missing, so a
# native build works before the Windows builds have produced anything.
if(EXISTS "${FROM}")
  file(COPY_FILE "${FROM}" "${TO}" ONLY_IF_DIFFERENT)
endif()
