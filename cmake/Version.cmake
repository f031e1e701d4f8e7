# The program's version: 1.00.0008. Everything that shows the version or the
# build number (revision + 1) reads it from the generated header, never from a
# second copy typed elsewhere. Included before project() by the main build and
# by the fuzz build.
set(BELLWICK_VERSION_MAJOR 1)
set(BELLWICK_VERSION_MINOR 0)
set(BELLWICK_REVISION 8)
string(LENGTH "000${BELLWICK_REVISION}" _len)
math(EXPR _start "${_len} - 4")
string(SUBSTRING "000${BELLWICK_REVISION}" ${_start} 4 BELLWICK_REVISION_TEXT)
string(LENGTH "0${BELLWICK_VERSION_MINOR}" _len)
math(EXPR _start "${_len} - 2")
string(SUBSTRING "0${BELLWICK_VERSION_MINOR}" ${_start} 2 BELLWICK_MINOR_TEXT)
set(BELLWICK_VERSION_TEXT "${BELLWICK_VERSION_MAJOR}.${BELLWICK_MINOR_TEXT}.${BELLWICK_REVISION_TEXT}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${CMAKE_BINARY_DIR}/generated/bellwick/version.h @ONLY)
