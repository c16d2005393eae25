# Helpers shared by every folder's CMakeLists.txt.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# vx_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per subsystem; its folder is its public include root.
function(vx_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_INCLUDES})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# vx_program(NAME SOURCES ... LIBS ...): a program or test tool in build/bin.
function(vx_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE "$<$<CONFIG:Release>:LINKER:-T,${VX_START_ORDER}>")
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${VX_START_ORDER})
endfunction()

set(VX_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
  "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")

# vx_embedded_shaders(OUTPUTS_VAR OUT_DIR SOURCE_DIR SHADER ...): compiles each
# GLSL shader of SOURCE_DIR to SPIR-V words in OUT_DIR/SHADER.inc, for a source
# to include; the list of those files goes to OUTPUTS_VAR.
function(vx_embedded_shaders outputs_var out_dir source_dir)
  find_program(VX_GLSLC glslc REQUIRED)
  set(outputs)
  foreach(shader ${ARGN})
    set(out ${out_dir}/${shader}.inc)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${VX_GLSLC} --target-env=vulkan1.3 -O -Werror -mfmt=c ${source_dir}/${shader} -o ${out}
      DEPENDS ${source_dir}/${shader}
      COMMENT "Compiling shader ${shader}"
      VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  set(${outputs_var} ${outputs} PARENT_SCOPE)
endfunction()

# vx_test(NAME SOURCES ... LIBS ... [GPU] [LABELS ...] [TIMEOUT s])
# A GoogleTest binary registered as one ctest test. GPU tests run inside
# tests/support/gpu_test_wrapper: a private Xvfb, the Vulkan validation
# layer on, and a failure on any validation error. Each test runs in a
# working folder of its own: tests write captures below it and clear them,
# and two tests of one folder run side by side. A GPU test binary also
# fails when it ends with a thread other than its main one still running.
function(vx_test name)
  cmake_parse_arguments(ARG "GPU" "TIMEOUT" "SOURCES;LIBS;LABELS;ARGS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(ARG_GPU)
    add_test(NAME ${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/support/gpu_test_wrapper $<TARGET_FILE:${name}> ${ARG_ARGS})
    list(APPEND ARG_LABELS gpu)
    target_link_libraries(${name} PRIVATE vx_test_exit_threads)
  else()
    add_test(NAME ${name} COMMAND ${name} ${ARG_ARGS})
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.work)
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${VX_TEST_ENV};VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}"
    WORKING_DIRECTORY ${work})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt,
# so a new subsystem or test folder needs no edit of a shared file.
function(vx_add_all_subdirectories)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vx_bench(NAME SOURCES ... LIBS ...): a Google Benchmark binary, run by scripts/bench.
function(vx_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${VX_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/bin)
endfunction()
