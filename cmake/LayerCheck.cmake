# Each core layer may include only itself and the layers below it, and no
# core file may include a Qt Gui or Widgets header. Both escape a plain build:
# every folder of the repository is on the include path (headers are named
# "wire/text.h"), Qt's include root is on every Qt target's path, and a static
# library only fails at a program's link, if at all.
#
# So every core source is compiled a second time against shadow include roots
# that hold only what its layer may reach: links to the allowed folders of the
# repository, and of Qt only Core (and Network above wire and platform). A
# file that includes a layer above its own, or a widget, then fails the build.
#
# Two probes compile files that do exactly that with the same settings; the
# ctests core_include_check_bites and layer_include_check_bites expect them to
# fail, so the check is known to bite.

# The folders each layer may include, itself first; then its Qt modules.
set(BELLWICK_LAYER_wire wire)
set(BELLWICK_LAYER_platform platform)
set(BELLWICK_LAYER_net net wire platform)
set(BELLWICK_LAYER_session session net wire platform)
set(BELLWICK_LAYER_core addressbook about session net wire platform)
set(BELLWICK_QT_wire QtCore)
set(BELLWICK_QT_platform QtCore)
set(BELLWICK_QT_net QtCore QtNetwork)
set(BELLWICK_QT_session QtCore QtNetwork)
set(BELLWICK_QT_core QtCore QtNetwork)

function(bellwick_layer_check)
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
  set(platform_dirs "")
  if(TARGET Qt6::Platform)
    get_target_property(platform_dirs Qt6::Platform INTERFACE_INCLUDE_DIRECTORIES)
    # Only the mkspecs folder: the root itself is what must stay out of reach.
    list(REMOVE_ITEM platform_dirs ${qt_root})
  endif()

  foreach(layer wire platform net session core)
    set(shadow ${CMAKE_BINARY_DIR}/layer-include/${layer})
    file(MAKE_DIRECTORY ${shadow}/src ${shadow}/qt)
    foreach(folder IN LISTS BELLWICK_LAYER_${layer})
      if(NOT EXISTS ${shadow}/src/${folder})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${shadow}/src/${folder} SYMBOLIC)
      endif()
    endforeach()
    set(qt_dirs ${shadow}/qt)
    foreach(module IN LISTS BELLWICK_QT_${layer})
      if(NOT EXISTS ${shadow}/qt/${module})
        file(CREATE_LINK ${qt_root}/${module} ${shadow}/qt/${module} SYMBOLIC)
      endif()
      list(APPEND qt_dirs ${shadow}/qt/${module})
    endforeach()

    # The layer's own sources, by their full paths.
    set(target bellwick_${layer})
    get_target_property(listed ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    set(sources "")
    foreach(source IN LISTS listed)
      if(source MATCHES "\\.cpp$")
        if(NOT IS_ABSOLUTE ${source})
          set(source ${dir}/${source})
        endif()
        list(APPEND sources ${source})
      endif()
    endforeach()

    set(checks ${layer}_layer_check)
    if(layer STREQUAL "wire")
      list(APPEND checks layer_probe)
    elseif(layer STREQUAL "core")
      list(APPEND checks core_probe)
    endif()
    foreach(check IN LISTS checks)
      if(check STREQUAL "layer_probe")
        add_library(${check} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/probes/upward.cpp)
      elseif(check STREQUAL "core_probe")
        add_library(${check} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/probes/widget.cpp)
      else()
        add_library(${check} OBJECT ${sources})
      endif()
      # Kept out of compile_commands.json: tools that read it (clang-tidy)
      # would see every core source twice.
      set_target_properties(${check} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF
                                                POSITION_INDEPENDENT_CODE ON
                                                EXPORT_COMPILE_COMMANDS OFF)
      target_include_directories(${check} PRIVATE
        ${shadow}/src ${CMAKE_BINARY_DIR}/generated ${qt_dirs} ${platform_dirs}
        ${SODIUM_INCLUDE_DIRS})
      target_compile_definitions(${check} PRIVATE QT_CORE_LIB QT_NETWORK_LIB
                                                  $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
    endforeach()
  endforeach()

  add_test(NAME core_include_check_bites
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target core_probe)
  add_test(NAME layer_include_check_bites
           COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_probe)
  set_tests_properties(core_include_check_bites layer_include_check_bites
                       PROPERTIES WILL_FAIL TRUE TIMEOUT 120)
endfunction()
