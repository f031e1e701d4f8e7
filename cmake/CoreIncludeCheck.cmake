# The core (everything in bellwick_core) must never include a Qt Gui or
# Widgets header. Qt's include root is on every Qt target's path, so
# <QtWidgets/QWidget> would resolve from a core file, and a static library
# only fails at a program's link, if at all. So every core source is compiled
# a second time with nothing of Qt in reach but Core and Network: a shadow
# include root that holds just those two folders. A core file that includes
# a Gui or Widgets header then fails the build.
#
# bellwick_core_probe compiles a file that does exactly that, with the same
# settings; the ctest core_include_check_bites expects it to fail, so the
# check is known to bite.

function(bellwick_core_include_check)
  set(shadow ${CMAKE_BINARY_DIR}/core-only-include)
  get_target_property(core_dirs Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(qt_root "")
  foreach(dir IN LISTS core_dirs)
    if(dir MATCHES "/QtCore$")
      get_filename_component(qt_root ${dir} DIRECTORY)
    endif()
  endforeach()
  if(NOT qt_root)
    message(FATAL_ERROR "Qt's include root was not found among ${core_dirs}")
  endif()
  file(MAKE_DIRECTORY ${shadow})
  foreach(module QtCore QtNetwork)
    if(NOT EXISTS ${shadow}/${module})
      file(CREATE_LINK ${qt_root}/${module} ${shadow}/${module} SYMBOLIC)
    endif()
  endforeach()
  set(platform_dirs "")
  if(TARGET Qt6::Platform)
    get_target_property(platform_dirs Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
    # Only the mkspecs folder: the root itself is what must stay out of reach.
    list(REMOVE_ITEM platform_dirs ${qt_root})
  endif()

  get_target_property(sources bellwick_core SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")

  foreach(check bellwick_core_include_check bellwick_core_probe)
    if(check STREQUAL bellwick_core_probe)
      add_library(${check} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/coreprobe/probe.cpp)
    else()
      add_library(${check} OBJECT ${sources})
    endif()
    set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                                              POSITION_INDEPENDENT_CODE ON)
    target_include_directories(${check} PRIVATE
      ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated
      ${shadow} ${shadow}/QtCore ${shadow}/QtNetwork ${platform_dirs} ${SODIUM_INCLUDE_DIRS})
    target_compile_definitions(${check} PRIVATE QT_CORE_LIB QT_NETWORK_LIB
                                                $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  endforeach()

  add_test(NAME core_include_check_bites
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target bellwick_core_probe)
  set_tests_properties(core_include_check_bites PROPERTIES WILL_FAIL TRUE TIMEOUT 120)
endfunction()
