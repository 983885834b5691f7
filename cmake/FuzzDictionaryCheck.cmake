# The dictionary a fuzz target wrote from its readers' tables (WRITTEN) must
# be the one kept in fuzz/dict/ (KEPT). A target that wrote none keeps a
# hand-made dictionary or none.
if(NOT EXISTS "${WRITTEN}")
    return()
endif()
file(READ "${WRITTEN}" written)
set(kept "")
if(EXISTS "${KEPT}")
    file(READ "${KEPT}" kept)
endif()
if(NOT written STREQUAL kept)
    message(FATAL_ERROR "${KEPT} is not the dictionary of the readers' tables: copy ${WRITTEN} there")
endif()
