# Shared build rules: warnings, one static library per folder of src/, one test executable per library.

function(brantel_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    # GCC 12's optimiser reports overlapping copies and unset bytes inside std::string that cannot
    # happen (GCC bugs 105329, 105562); optimised builds would otherwise warn on ordinary string
    # assignments. Debug and sanitizer builds keep both warnings.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
       AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-Wno-restrict -Wno-maybe-uninitialized>)
    endif()
  endif()
endfunction()

# Collects the sources of a folder; *_win.cpp only builds on Windows, *_posix.cpp everywhere else.
function(brantel_collect_sources out dir)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
  set(kept "")
  foreach(f IN LISTS found)
    if(WIN32 AND f MATCHES "_posix\\.cpp$")
      continue()
    endif()
    if(NOT WIN32 AND f MATCHES "_win\\.cpp$")
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# brantel_library(NAME folder DEPENDS libs... [EXCLUDE files...]): static library brantel_<folder> from
# src/<folder>, without the files named by EXCLUDE (they go into a library of their own).
function(brantel_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  brantel_collect_sources(sources ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(sources)
    add_library(brantel_${name} STATIC ${sources})
    target_include_directories(brantel_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(brantel_${name} PUBLIC ${ARG_DEPENDS})
    brantel_warnings(brantel_${name})
  else()
    # A folder without code yet still takes its place in the dependency chain.
    add_library(brantel_${name} INTERFACE)
    target_include_directories(brantel_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(brantel_${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# brantel_tests(folder [EXCLUDE files...]): tests/<folder>/*_test.cpp, without those named by EXCLUDE,
# become the executable test_<folder>, registered in CTest.
function(brantel_tests name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${name}/${excluded})
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE brantel_${name} brantel_testsupport GTest::gtest_main GTest::gmock)
  brantel_warnings(test_${name})
  target_compile_definitions(test_${name} PRIVATE
    BRANTEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRANTEL_FIXTURES_DIR="${BRANTEL_FIXTURES_DIR}"
    BRANTEL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  # A cross-built test cannot run here; scripts/run-windows-tests.sh runs it under wine.
  if(NOT CMAKE_CROSSCOMPILING)
    gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
