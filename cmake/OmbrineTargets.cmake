# Two functions shape every target: a subsystem library and its test executable.
# They own warnings, include roots and the precompiled Qt header so that each
# subsystem's CMakeLists is only its sources and dependencies.

set(OMBRINE_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/src")

function(ombrine_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# ombrine_add_library(<subsystem> SOURCES ... [DEPENDS ...] [QT_PCH])
# Creates the static library ombrine_<subsystem>.
function(ombrine_add_library subsystem)
  cmake_parse_arguments(ARG "QT_PCH" "" "SOURCES;DEPENDS" ${ARGN})
  set(target ombrine_${subsystem})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${OMBRINE_SOURCE_ROOT}")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  ombrine_warnings(${target})
  if(ARG_QT_PCH)
    target_precompile_headers(${target} PRIVATE "${OMBRINE_SOURCE_ROOT}/common/qt_pch.h")
  endif()
endfunction()

# ombrine_add_test(<subsystem> [SOURCES ...] [DEPENDS ...] [GUI] [LABELS ...])
# One GoogleTest executable per subsystem, discovered by CTest. Without SOURCES
# it takes every *_test.cpp in the folder. GUI tests get a QApplication on the
# offscreen platform, the others a QCoreApplication.
function(ombrine_add_test subsystem)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPENDS;LABELS" ${ARGN})
  set(target test_${subsystem})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} ombrine_test_support GTest::gtest GTest::gmock)
  if(ARG_GUI)
    target_compile_definitions(${target} PRIVATE OMBRINE_TEST_GUI=1)
    target_link_libraries(${target} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  target_compile_definitions(${target} PRIVATE OMBRINE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                               OMBRINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  ombrine_warnings(${target})
  set(labels ${subsystem})
  if(ARG_LABELS)
    list(APPEND labels ${ARG_LABELS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ombrine_add_benchmark(<name> SOURCES ... [DEPENDS ...] [QT_MAIN])
# QT_MAIN gives the program the shared main with a QApplication on the
# offscreen platform and the bundled fonts; otherwise the sources bring one.
function(ombrine_add_benchmark name)
  cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;DEPENDS" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS} ombrine_bench_support benchmark::benchmark)
  if(ARG_QT_MAIN)
    target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/bench/support/qt_bench_main.cpp")
    target_link_libraries(${target} PRIVATE Qt6::Widgets)
    target_compile_definitions(${target} PRIVATE OMBRINE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  ombrine_warnings(${target})
endfunction()
