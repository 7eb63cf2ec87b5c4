# Warnings are errors in our own code; third-party headers come in as system headers.
add_library(zek_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang|GNU")
  target_compile_options(zek_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 at -O3 reports std::string copies it inlined as overlapping (a known false alarm).
  target_compile_options(zek_warnings INTERFACE -Wno-restrict)
endif()

if(ZEK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
endif()

if(ZEK_TSAN)
  if(ZEK_SANITIZE)
    message(FATAL_ERROR "ZEK_TSAN and ZEK_SANITIZE do not go together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=thread)
endif()

if(ZEK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ZEK_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# One test binary per folder of tests; CTest runs them in parallel.
function(zek_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES)
    return()  # a test folder whose first test has not arrived
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main zek_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 600)
endfunction()

# A test binary that runs against the application server in-process (the workstation
# fixture of platform/testing): left out, with a note, when the server is not in the build.
function(zek_add_server_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ("server" IN_LIST ZEK_FOLDERS AND EXISTS ${CMAKE_SOURCE_DIR}/server/CMakeLists.txt))
    message(STATUS "${name}: needs the server folder in the build; skipped")
    return()
  endif()
  zek_add_test(${name} SOURCES ${ARG_SOURCES} LIBS ${ARG_LIBS} zektesting_workstation)
endfunction()

# A folder's shared library with Qt widgets: its src/*.cpp and include/zek/<HEADERS>/*.h
# (the headers listed so the meta-object step sees them), the include folder public, and
# warnings as errors.
function(zek_add_package_library name)
  cmake_parse_arguments(ARG "" "HEADERS" "PUBLIC;PRIVATE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/include/zek/${ARG_HEADERS}/*.h)
  add_library(${name} SHARED ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE} zek_warnings)
endfunction()

# The folder's tests folder, when it has one.
function(zek_add_tests_folder)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()
