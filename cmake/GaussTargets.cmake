# Options every target of the project links: sanitizers when asked for, otherwise Debian's
# hardening (what dpkg-buildflags gives with hardening=+all): a checked libc where the compiler
# can tell buffer sizes (only with optimisation, where glibc would warn otherwise), a stack
# protector, stack clash protection, control-flow protection, and relocations made read-only
# and bound at start-up.
add_library(gauss_build_options INTERFACE)
if(NOT GAUSS_SANITIZE AND NOT GAUSS_FUZZ)
  target_compile_options(gauss_build_options INTERFACE
    $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>
    -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  target_link_options(gauss_build_options INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
if(GAUSS_SANITIZE)
  target_compile_options(gauss_build_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(gauss_build_options INTERFACE -fsanitize=address,undefined)
endif()
if(GAUSS_SANITIZE_THREAD)
  target_compile_options(gauss_build_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(gauss_build_options INTERFACE -fsanitize=thread)
endif()
if(GAUSS_FUZZ)
  # The library itself carries the coverage the fuzzer steers by, not only the fuzz target.
  target_compile_options(gauss_build_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(gauss_build_options INTERFACE -fsanitize=address,undefined)
endif()

# Makes "<folder>/x.h" includable for `target` from the named folders only: the include root is
# a directory of the build tree that holds a link to each of them and nothing else, so that a
# header of solving/ reaching for window/, or of a lower room reaching for a higher one
# (solving/arithmetic for solving/document), does not compile. A folder may be a room below a
# top-level folder. The root of the repository is never on an include path.
#   gauss_include_root(gauss_arithmetic PUBLIC solving/arithmetic)
#   gauss_include_root(some_test PRIVATE tests bench)
function(gauss_include_root target scope)
  list(JOIN ARGN "+" name)
  string(REPLACE "/" "." name "${name}")
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Strict warnings for one of our own targets; -Werror when GAUSS_WERROR is on (CI).
function(gauss_strict_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wconversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)
  if(GAUSS_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_link_libraries(${target} PRIVATE gauss_build_options)
endfunction()

# A GoogleTest executable registered with CTest (tests/CMakeLists.txt finds GoogleTest).
#   gauss_add_gtest(NAME tables_test SOURCES tables_test.cpp LIBS gauss_solving)
function(gauss_add_gtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  gauss_include_root(${ARG_NAME} PRIVATE tests bench)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  gauss_strict_warnings(${ARG_NAME})
  add_test(NAME ${ARG_NAME} COMMAND $<TARGET_FILE:${ARG_NAME}>)
endfunction()

# A Qt Test executable registered with CTest, run on the offscreen platform (tests/CMakeLists.txt
# finds Qt Test).
#   gauss_add_qtest(NAME grid_test SOURCES grid_test.cpp LIBS gauss_window)
function(gauss_add_qtest)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  gauss_include_root(${ARG_NAME} PRIVATE tests bench)
  set_target_properties(${ARG_NAME} PROPERTIES AUTOMOC ON)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} Qt6::Widgets Qt6::Test)
  gauss_strict_warnings(${ARG_NAME})
  add_test(NAME ${ARG_NAME} COMMAND $<TARGET_FILE:${ARG_NAME}>)
  set_tests_properties(${ARG_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LANG=de_DE.UTF-8;LC_ALL=de_DE.UTF-8")
endfunction()

# A benchmark program (or a window it measures against), with strict warnings; "bench/" and
# "tests/" are includable, for the systems and stand-ins the tests share.
#   gauss_add_bench(NAME solve_bench SOURCES solve_bench.cpp LIBS gauss_solving benchmark::benchmark)
function(gauss_add_bench)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  gauss_include_root(${ARG_NAME} PRIVATE tests bench)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  gauss_strict_warnings(${ARG_NAME})
endfunction()
