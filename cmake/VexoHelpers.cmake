# Project-wide helpers: one folder is one target.

set(VS_ROOT ${CMAKE_SOURCE_DIR})

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # -Wsubobject-linkage: a unity build #includes sources whose fixtures live in anonymous
  # namespaces into one file, which g++ then reads as a header; it says nothing of the code.
  set(VS_WARNINGS -Wall -Wextra $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
else()
  set(VS_WARNINGS -Wall -Wextra -Wno-unused-parameter)
endif()

# Compile options of test code only (test programs and the libraries under tests/): they
# run little code of their own, so they build cheaply while the product keeps the tree's
# optimisation. The presets set it.
set(VS_TEST_CODE_FLAGS "" CACHE STRING "Compile options added to test code")

function(vs_add_tree)
  set(found)
  foreach(root IN LISTS ARGN)
    if(EXISTS ${VS_ROOT}/${root})
      file(GLOB_RECURSE lists RELATIVE ${VS_ROOT} CONFIGURE_DEPENDS ${VS_ROOT}/${root}/CMakeLists.txt)
      list(APPEND found ${lists})
    endif()
  endforeach()
  list(SORT found)
  foreach(f IN LISTS found)
    get_filename_component(dir ${f} DIRECTORY)
    add_subdirectory(${VS_ROOT}/${dir} ${CMAKE_BINARY_DIR}/tree/${dir})
  endforeach()
endfunction()

# vs_add_library(<name> [STATIC|SHARED|INTERFACE] [DIRS d...] [SOURCES f...]
#                [PUBLIC_LINK ...] [PRIVATE_LINK ...] [PUBLIC_INCLUDE ...] [QT])
# Sources default to every .cpp/.c of the current folder (plus the extra DIRS, relative).
# The include root is the repository root, so headers are included as "zucore/comm/x.h".
function(vs_add_library name)
  cmake_parse_arguments(A "STATIC;SHARED;INTERFACE;QT;NO_UNITY" ""
    "DIRS;SOURCES;PUBLIC_LINK;PRIVATE_LINK;PUBLIC_INCLUDE;PRIVATE_DEFS;PUBLIC_DEFS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(NOT A_SOURCES)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
    foreach(d IN LISTS A_DIRS)
      file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
      list(APPEND srcs ${more})
    endforeach()
  endif()
  if(A_QT)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${hdrs})
  endif()
  set_property(GLOBAL APPEND PROPERTY VS_LIBRARY_TARGETS ${name})
  if(A_INTERFACE)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${VS_ROOT} ${A_PUBLIC_INCLUDE})
    target_link_libraries(${name} INTERFACE ${A_PUBLIC_LINK})
    return()
  endif()
  set(kind STATIC)
  if(A_SHARED)
    set(kind SHARED)
  endif()
  add_library(${name} ${kind} ${srcs})
  target_include_directories(${name} PUBLIC ${VS_ROOT} ${A_PUBLIC_INCLUDE})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LINK} PRIVATE ${A_PRIVATE_LINK})
  target_compile_options(${name} PRIVATE ${VS_WARNINGS})
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${VS_ROOT}/tests(/|$)")
    target_compile_options(${name} PRIVATE ${VS_TEST_CODE_FLAGS})
  endif()
  if(A_PRIVATE_DEFS)
    target_compile_definitions(${name} PRIVATE ${A_PRIVATE_DEFS})
  endif()
  if(A_PUBLIC_DEFS)
    target_compile_definitions(${name} PUBLIC ${A_PUBLIC_DEFS})
  endif()
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
    # the shared precompiled headers (vs_finish): the tests' for test code, Qt's for the rest
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${VS_ROOT}/tests(/|$)")
      set_property(GLOBAL APPEND PROPERTY VS_TEST_CODE_TARGETS ${name})
    else()
      set_property(GLOBAL APPEND PROPERTY VS_QT_CODE_TARGETS ${name})
    endif()
  endif()
  if(A_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(A_SHARED)
    set_property(GLOBAL APPEND PROPERTY VS_BINARY_TARGETS ${name})
  endif()
endfunction()

# vs_add_executable(<name> [SOURCES ...] [LINK ...] [QT] [RUN])
# RUN marks what scripts/run.sh needs, so the dev tree builds only those and the benchmarks.
function(vs_add_executable name)
  cmake_parse_arguments(A "QT;RUN;NO_UNITY" "" "SOURCES;LINK;DIRS" ${ARGN})
  set(srcs ${A_SOURCES})
  if(NOT A_SOURCES)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_QT)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${hdrs})
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${VS_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  target_compile_options(${name} PRIVATE ${VS_WARNINGS})
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
    set_property(GLOBAL APPEND PROPERTY VS_QT_CODE_TARGETS ${name})
  endif()
  if(A_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  if(A_RUN)
    set_property(GLOBAL APPEND PROPERTY VS_RUN_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY VS_APP_TARGETS ${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY VS_BINARY_TARGETS ${name})
endfunction()

# Mesa's software GL driver, preloaded into the GL and whole-program tests so that it stays
# mapped until the leak check at exit: a program that closes its X display unloads it, and the
# driver's caches, referenced only from its own data, would then read as leaks of an unknown
# module that no suppression can name.
find_file(VS_GL_DRIVER swrast_dri.so
  PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)

# vs_add_test(<name> LABEL <unit|comms|gui|gl|e2e> [SOURCES ...] [LINK ...] [QT] [TIMEOUT s] [ALONE]
#             [EACH_CASE])
# Sources default to every .cpp of the current folder. One test executable per call.
# ALONE: the tests need the display's keyboard focus or global key grabs, which other
# programs on the same display would take, or windows that no other program covers;
# ctest runs them with nothing beside them.
# EACH_CASE: each case runs in a process of its own even where VS_TEST_EACH_CASE is OFF (the
# cases start process-wide services that live as long as the process, as in the program).
# ONE_PROGRAM: an e2e test that starts the program once in its own process for all its
# cases; they run in that one process where VS_TEST_EACH_CASE is OFF, as other labels do.
function(vs_add_test name)
  cmake_parse_arguments(A "QT;NO_UNITY;ALONE;EACH_CASE;ONE_PROGRAM" "LABEL;TIMEOUT" "SOURCES;LINK;ENV" ${ARGN})
  if(NOT A_LABEL)
    message(FATAL_ERROR "vs_add_test(${name}): LABEL is required")
  endif()
  if(VS_TEST_LABELS AND NOT A_LABEL IN_LIST VS_TEST_LABELS)
    return()
  endif()
  if(name IN_LIST VS_TEST_SKIP)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(srcs ${A_SOURCES})
  if(NOT A_SOURCES)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(A_QT)
    file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(APPEND srcs ${hdrs})
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${VS_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LINK} GTest::gmock GTest::gtest GTest::gmock_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${VS_WARNINGS} ${VS_TEST_CODE_FLAGS})
  target_compile_definitions(${name} PRIVATE
    VS_SOURCE_DIR="${VS_ROOT}" VS_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(A_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON AUTOUIC ON)
  endif()
  if(A_NO_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  set(env ${A_ENV})
  # A platform given in ENV stands (a whole program in process that draws no GL of its own).
  if(";${A_ENV}" MATCHES ";QT_QPA_PLATFORM=")
  elseif(A_LABEL STREQUAL "gl" OR A_LABEL STREQUAL "e2e")
    list(APPEND env QT_QPA_PLATFORM=xcb LIBGL_ALWAYS_SOFTWARE=1 QT_XCB_GL_INTEGRATION=xcb_glx)
    if(VS_GL_DRIVER)
      list(APPEND env LD_PRELOAD=${VS_GL_DRIVER})
    endif()
  else()
    list(APPEND env QT_QPA_PLATFORM=offscreen)
  endif()
  # The whole-program runs leave leak checking to the other labels: LeakSanitizer's
  # tracer at times crashes at their exit ("Tracer caught signal 11") after a passed run.
  set(leaks 1)
  if(A_LABEL STREQUAL "e2e")
    set(leaks 0)
  endif()
  # The runtime's __tls_get_addr interceptor (clang up to 16) takes a heap block that lands at
  # one offset of a page for an old glibc's TLS header; LeakSanitizer's tracer then scans a
  # bogus range and crashes after a passed run. The interceptor stays off.
  list(APPEND env
    "ASAN_OPTIONS=detect_leaks=${leaks}:abort_on_error=1:intercept_tls_get_addr=0:suppressions=${VS_ROOT}/tests/sanitizers/asan.supp"
    "LSAN_OPTIONS=suppressions=${VS_ROOT}/tests/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${VS_ROOT}/tests/sanitizers/ubsan.supp"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${VS_ROOT}/tests/sanitizers/tsan.supp")
  # A list-valued ENVIRONMENT loses all but its first variable on its way through
  # gtest_discover_tests; running the tests (and their listing) under "cmake -E env"
  # hands every variable over.
  # Each test also runs with terminals and port locks of its own (tests/support/isolate).
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
    "${VS_ROOT}/tests/support/isolate/run-isolated.sh;${CMAKE_COMMAND};-E;env;${env}")
  set(alone)
  if(A_ALONE)
    set(alone RUN_SERIAL TRUE)
  elseif(A_LABEL STREQUAL "e2e")
    # Whole programs listen on the data server's fixed default ports: one at a time.
    set(alone RESOURCE_LOCK vs_program_ports)
  endif()
  # The whole-program runs start the program per case, which costs more than the process start
  # saved; their cases also share the data server's fixed ports and the display.
  if(VS_TEST_EACH_CASE OR A_EACH_CASE OR (A_LABEL STREQUAL "e2e" AND NOT A_ONE_PROGRAM))
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      PROPERTIES LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT} ${alone})
  else()
    # The whole program in one process. Its cases' results go to a report of its own
    # (scripts/test.sh counts cases from them); GTEST_FILTER from the caller's environment
    # still narrows the run.
    add_test(NAME ${name}
      COMMAND ${VS_ROOT}/tests/support/isolate/run-isolated.sh ${CMAKE_COMMAND} -E env ${env}
        GTEST_OUTPUT=xml:${CMAKE_BINARY_DIR}/Testing/gtest/${name}.xml $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS ${A_LABEL} TIMEOUT 1800 ${alone})
  endif()
  set_property(GLOBAL APPEND PROPERTY VS_TEST_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY VS_TEST_CODE_TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY VS_BINARY_TARGETS ${name})
endfunction()

# vs_add_fuzz(<target> SOURCES ... LINK ... [MAX_LEN bytes] [MODES name:VAR=value ...]):
# a libFuzzer target plus its ctest smoke run over fuzz/corpus/<target>. MAX_LEN is the
# largest input the smoke run makes (64 KiB unless given); each MODE adds a smoke run
# with that variable set in the environment.
function(vs_add_fuzz target)
  cmake_parse_arguments(A "" "MAX_LEN" "SOURCES;LINK;MODES" ${ARGN})
  if(NOT VS_FUZZ)
    return()
  endif()
  if(VS_TEST_LABELS AND NOT "fuzz-smoke" IN_LIST VS_TEST_LABELS)
    return()
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  # fuzz/support/initialize.cpp answers --help (a weak start a target may replace); kept out
  # of unity batches, where it would meet a target's own start in one file.
  add_executable(fuzz_${target} ${A_SOURCES} ${VS_ROOT}/fuzz/support/initialize.cpp)
  set_target_properties(fuzz_${target} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(fuzz_${target} PRIVATE ${VS_ROOT})
  target_link_libraries(fuzz_${target} PRIVATE ${A_LINK} common_usage)
  target_compile_options(fuzz_${target} PRIVATE ${VS_WARNINGS} -fsanitize=fuzzer)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  set(runs "default:")
  list(APPEND runs ${A_MODES})
  foreach(run IN LISTS runs)
    string(REPLACE ":" ";" parts "${run}")
    list(GET parts 0 mode)
    list(LENGTH parts count)
    set(env)
    if(count GREATER 1)
      list(GET parts 1 env)
    endif()
    if(mode STREQUAL "default")
      set(name fuzz-smoke.${target})
      set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${target})
    else()
      set(name fuzz-smoke.${target}.${mode})
      set(scratch ${CMAKE_BINARY_DIR}/fuzz-scratch/${target}.${mode})
    endif()
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} -E env ${env}
        ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:fuzz_${target}>
        -DCORPUS=${VS_ROOT}/fuzz/corpus/${target} -DSCRATCH=${scratch} -DMAX_LEN=${A_MAX_LEN}
        -P ${VS_ROOT}/cmake/FuzzSmoke.cmake)
    # AddressSanitizer's default quarantine (256 MB of freed blocks) alone brings a
    # 10-second run to 450-490 MB, next to the 512 MB limit that catches inputs which blow
    # memory up; with 32 MB the runs stay near 110 MB.
    # A target whose inputs reach Protocol Buffers silences its log (fuzz/quietprotobuf.h):
    # its warnings would fill the output and hide a real report.
    set_tests_properties(${name} PROPERTIES LABELS fuzz-smoke TIMEOUT 300
      FAIL_REGULAR_EXPRESSION "\\[libprotobuf (WARNING|ERROR)"
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32:suppressions=${VS_ROOT}/tests/sanitizers/asan.supp;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY VS_TEST_TARGETS fuzz_${target})
endfunction()

# vs_add_bench(<name> SOURCES ... LINK ...): Google Benchmark program, built in dev, never a test.
function(vs_add_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  if(NOT VS_BENCH)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${VS_ROOT})
  target_link_libraries(${name} PRIVATE ${A_LINK})
  target_compile_options(${name} PRIVATE ${VS_WARNINGS})
  set_property(GLOBAL APPEND PROPERTY VS_RUN_TARGETS ${name})
endfunction()

# The libraries' layers: nothing below app/ links a library of app/ (directly or through
# another library), and the device and solver layers never link the module SDK.
# Programs, tests and tools may link any layer.
function(vs_check_layers)
  get_property(libs GLOBAL PROPERTY VS_LIBRARY_TARGETS)
  foreach(t IN LISTS libs)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH rel ${VS_ROOT} ${dir})
    set(layer_${t} ${rel})
  endforeach()
  set(bad)
  foreach(t IN LISTS libs)
    set(from ${layer_${t}})
    if(NOT from MATCHES "^(zucore|zusdk|common|platform|stage|external|sdcard)(/|$)")
      continue()
    endif()
    # Transitive closure over our own libraries.
    set(seen)
    set(todo ${t})
    while(todo)
      list(POP_FRONT todo cur)
      set(deps)
      foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(v ${cur} ${prop})
        if(v)
          list(APPEND deps ${v})
        endif()
      endforeach()
      foreach(d IN LISTS deps)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" d "${d}")
        if(DEFINED layer_${d} AND NOT d IN_LIST seen)
          list(APPEND seen ${d})
          list(APPEND todo ${d})
        endif()
      endforeach()
    endwhile()
    foreach(d IN LISTS seen)
      set(to ${layer_${d}})
      if(to MATCHES "^app(/|$)")
        list(APPEND bad "${t} (${from}) links ${d} (${to})")
      elseif(from MATCHES "^zucore(/|$)" AND to MATCHES "^zusdk(/|$)")
        list(APPEND bad "${t} (${from}) links ${d} (${to})")
      endif()
    endforeach()
  endforeach()
  if(bad)
    list(JOIN bad "\n  " text)
    message(FATAL_ERROR "Library links against the layers (see ARCHITECTURE.md):\n  ${text}")
  endif()
endfunction()

# programs.txt in the build tree: the file of every program the tree builds into bin/ (products,
# tools, benchmarks, tests, fuzz targets), one a line, for the test that runs each with --help.
# test_pch only carries the test programs' precompiled header and is never run.
function(vs_collect_executables dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" AND NOT t STREQUAL "test_pch")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(d IN LISTS subdirs)
    vs_collect_executables(${d} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vs_list_programs)
  set(programs)
  vs_collect_executables(${CMAKE_SOURCE_DIR} programs)
  set(lines)
  foreach(t IN LISTS programs)
    string(APPEND lines "$<TARGET_FILE:${t}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs.txt CONTENT "${lines}")
endfunction()

function(vs_finish)
  vs_check_layers()
  vs_list_programs()
  # Every program, test and shared library of ours carries the version block.
  get_property(binaries GLOBAL PROPERTY VS_BINARY_TARGETS)
  if(TARGET vs_version_block)
    foreach(b IN LISTS binaries)
      target_link_libraries(${b} PRIVATE vs_version_block)
    endforeach()
  endif()
  get_property(tests GLOBAL PROPERTY VS_TEST_TARGETS)
  # The test programs and test libraries share one precompiled header, the other Qt libraries
  # and programs another.
  get_property(gtests GLOBAL PROPERTY VS_TEST_CODE_TARGETS)
  if(TARGET test_pch)
    foreach(t IN LISTS gtests)
      target_precompile_headers(${t} REUSE_FROM test_pch)
      # Qt's headers need position-independent code, so the header is built with -fPIC:
      # the programs that do not use Qt follow it.
      target_compile_options(${t} PRIVATE -fPIC)
    endforeach()
  endif()
  get_property(qtlibs GLOBAL PROPERTY VS_QT_CODE_TARGETS)
  if(VS_QT_PCH AND qtlibs)
    add_library(vs_qt_pch STATIC ${VS_ROOT}/cmake/pch/qt.cpp)
    target_include_directories(vs_qt_pch PRIVATE ${VS_ROOT})
    target_link_libraries(vs_qt_pch PRIVATE Qt5::Widgets)
    target_compile_options(vs_qt_pch PRIVATE ${VS_WARNINGS})
    target_precompile_headers(vs_qt_pch PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VS_ROOT}/cmake/pch/qt.h>)
    set_target_properties(vs_qt_pch PROPERTIES UNITY_BUILD OFF)
    foreach(t IN LISTS qtlibs)
      target_precompile_headers(${t} REUSE_FROM vs_qt_pch)
    endforeach()
  endif()
  get_property(runs GLOBAL PROPERTY VS_RUN_TARGETS)
  add_custom_target(vs_tests)
  if(tests)
    add_dependencies(vs_tests ${tests})
  endif()
  # vs_run: the programs, tools and benchmarks; vs_app: the programs and tools alone.
  add_custom_target(vs_run)
  if(runs)
    add_dependencies(vs_run ${runs})
  endif()
  get_property(apps GLOBAL PROPERTY VS_APP_TARGETS)
  add_custom_target(vs_app)
  if(apps)
    add_dependencies(vs_app ${apps})
  endif()
endfunction()

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(Qt5 REQUIRED COMPONENTS Core Widgets)
