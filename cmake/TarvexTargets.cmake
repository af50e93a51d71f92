# The two layers. tarvex_core holds every folder's non-widget code and links no
# QtWidgets, so a widget include there fails to compile; tarvex_gui holds the
# widgets; the tarvex executable only starts things.
add_library(tarvex_core STATIC)
target_include_directories(tarvex_core PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvex_core PUBLIC Qt6::Core Qt6::Gui Qt6::Network Qt6::SerialPort)

add_library(tarvex_gui STATIC)
target_include_directories(tarvex_gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tarvex_gui PUBLIC tarvex_core Qt6::Widgets)

foreach(_t tarvex_core tarvex_gui)
  target_compile_options(${_t} PRIVATE -Wall -Wextra)
endforeach()

# tarvex_add_test(NAME SOURCES <files...> [GUI])
# One executable per class or behaviour group. Every test gets its own data
# folder through TARVEX_DATA_DIR, so tests never share files and run in parallel.
function(tarvex_add_test name)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tarvex_gui Qt6::Test ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE tarvex_core Qt6::Test ${T_LIBS})
  endif()
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  set(_data ${CMAKE_BINARY_DIR}/tests/data/${name})
  file(MAKE_DIRECTORY ${_data})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TARVEX_DATA_DIR=${_data};TARVEX_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    TIMEOUT 300)
endfunction()
