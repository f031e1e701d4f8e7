# bellwick_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [NO_DOUBLES]
#               [TIMEOUT <s>])
#
# One Qt Test program registered with ctest. It links the platform's test
# doubles unless NO_DOUBLES, and otherwise only the libraries named, so a test
# of a lower layer proves that layer links without the ones above it. Every
# test runs with the offscreen platform so none needs a display. Tests bind
# only ports the system chooses, so they run side by side and beside a running
# Bellwick.
function(bellwick_test)
  cmake_parse_arguments(T "NO_DOUBLES" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  if(NOT T_NO_DOUBLES)
    target_link_libraries(${T_NAME} PRIVATE bellwick_doubles)
  endif()
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;LC_ALL=C.UTF-8")
endfunction()
