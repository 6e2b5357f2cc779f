# Layer rules: analysis/ uses nothing but the standard library; core/, db/, device/,
# monitor/ and screens/ never use widgets (no QtWidgets or QtPrintSupport header, nothing
# of ui/ or app/). Checked twice: the include lines of every source on each build (a wrong
# include fails the build) and the link interface at configure time.

set(TAVRIN_LAYER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cmake)

# The names of every widget header (QTableView, qtableview.h, ...), read from the Qt
# installation so that no list here falls behind it.
set(TAVRIN_WIDGET_HEADERS ${CMAKE_BINARY_DIR}/widget_headers.txt)
function(_tavrin_list_widget_headers)
  set(names "")
  foreach(module Widgets PrintSupport)
    get_target_property(dirs Qt6::${module} INTERFACE_INCLUDE_DIRECTORIES)
    foreach(dir IN LISTS dirs)
      if(dir MATCHES "/Qt${module}$" AND IS_DIRECTORY ${dir})
        file(GLOB headers RELATIVE ${dir} ${dir}/*)
        list(APPEND names ${headers})
      endif()
    endforeach()
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "No QtWidgets headers found: the layer check cannot tell widgets")
  endif()
  list(REMOVE_DUPLICATES names)
  list(JOIN names "\n" text)
  file(CONFIGURE OUTPUT ${TAVRIN_WIDGET_HEADERS} CONTENT "${text}\n")
endfunction()
_tavrin_list_widget_headers()

# tavrin_add_layer(NAME DIR RULE) with RULE "std-only" or "no-widgets".
function(tavrin_layer_guard target dir rule)
  add_custom_target(${target}_layer_check
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -DRULE=${rule} -DWIDGET_HEADERS=${TAVRIN_WIDGET_HEADERS}
            -P ${TAVRIN_LAYER_SCRIPT}
    COMMENT "Checking layer rule '${rule}' for ${target}"
    VERBATIM)
  add_dependencies(${target} ${target}_layer_check)
  set_property(GLOBAL APPEND PROPERTY TAVRIN_LAYERED_TARGETS "${target}:${rule}")
endfunction()

function(_tavrin_collect_links target out)
  set(seen ${${out}})
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(NOT lib IN_LIST seen)
        list(APPEND seen ${lib})
        if(TARGET ${lib} AND lib MATCHES "^tavrin_")
          _tavrin_collect_links(${lib} seen)
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tavrin_check_layers)
  get_property(entries GLOBAL PROPERTY TAVRIN_LAYERED_TARGETS)
  foreach(entry IN LISTS entries)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 target)
    list(GET parts 1 rule)
    set(links "")
    _tavrin_collect_links(${target} links)
    foreach(lib IN LISTS links)
      if(rule STREQUAL "std-only" AND (lib MATCHES "Qt" OR lib MATCHES "^tavrin_"))
        message(FATAL_ERROR "${target} may use only the standard library but links ${lib}")
      endif()
      if(rule STREQUAL "no-widgets" AND (lib MATCHES "Widgets|PrintSupport|tavrin_ui"))
        message(FATAL_ERROR "${target} must not link widgets but links ${lib}")
      endif()
    endforeach()
  endforeach()
endfunction()

# tavrin_add_library(NAME DIR RULE LIBS...): one static library per src/ folder, its
# sources found by glob so that a new file needs no edit here.
function(tavrin_add_library name rule)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/CMakeLists.txt$")
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    # A folder whose code has not been written yet still gives a target to link.
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  if(ARGN)
    target_link_libraries(${name} ${scope} ${ARGN})
  endif()
  if(rule STREQUAL "std-only")
    set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
  if(NOT rule STREQUAL "none" AND cpps)
    tavrin_layer_guard(${name} ${CMAKE_CURRENT_SOURCE_DIR} ${rule})
  endif()
endfunction()
