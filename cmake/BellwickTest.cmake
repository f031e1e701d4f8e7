# bellwick_test(NAME <name> SOURCES <files...> [LIBS <targets...>] [LOGPORT] [TIMEOUT <s>])
#
# One Qt Test program registered with ctest. Every test runs with the offscreen
# platform so none needs a display. LOGPORT marks tests that bind the fixed log
# port 27776: ctest never runs two of them at once.
function(bellwick_test)
  cmake_parse_arguments(T "LOGPORT" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test bellwick_doubles ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;LC_ALL=C.UTF-8")
  if(T_LOGPORT)
    set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK bellwick_logport_27776)
  endif()
endfunction()
