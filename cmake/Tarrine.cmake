# Build helpers shared by every folder.
#
#   tarrine_library(<name> SOURCES ... [DEPS ...])   static library tarrine_<name>
#   tarrine_test(<name> SOURCES ... [DEPS ...] [STANDALONE])
#                                                    GoogleTest executable test_<name>; STANDALONE
#                                                    links no engine library (gtest's own main), so
#                                                    it builds while a library does not link
#   tarrine_bench(<name> SOURCES ... [DEPS ...])     Google Benchmark executable <name>; its own main
#                                                    prints the ratio lines (bench/RatioReporter.h)
#   tarrine_add_children(<dir>)                      add every child folder that has a CMakeLists.txt

set(TARRINE_WARNINGS -Wall -Wextra)
# The out-of-sync checksum depends on float results: no contraction, no fast-math.
set(TARRINE_FLOAT_FLAGS -ffp-contract=off -fno-fast-math -msse2)

function(tarrine_common_options target)
  target_compile_options(${target} PRIVATE ${TARRINE_WARNINGS} ${TARRINE_FLOAT_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
endfunction()

function(tarrine_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tarrine_${name} STATIC ${ARG_SOURCES})
  tarrine_common_options(tarrine_${name})
  if(ARG_DEPS)
    target_link_libraries(tarrine_${name} PUBLIC ${ARG_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY TARRINE_LIBRARIES tarrine_${name})
endfunction()

function(tarrine_test name)
  cmake_parse_arguments(ARG "STANDALONE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  tarrine_common_options(test_${name})
  if(ARG_STANDALONE)
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  else()
    target_link_libraries(test_${name} PRIVATE tarrine_test_support ${ARG_DEPS} GTest::gtest GTest::gmock)
  endif()
  # A test binary carries the whole engine's debug info: compressed, a build tree stays a
  # few gigabytes and gdb still reads it.
  target_link_options(test_${name} PRIVATE -Wl,--compress-debug-sections=zlib)
  target_compile_definitions(test_${name} PRIVATE
    TARRINE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TARRINE_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TARRINE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

function(tarrine_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  tarrine_common_options(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  # Forty benches each linking the engine's debug info filled the disk; symbols stay for profiles.
  target_link_options(${name} PRIVATE -Wl,--strip-debug)
endfunction()

function(tarrine_add_children dir)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${dir} ${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${dir}/${child} AND EXISTS ${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
