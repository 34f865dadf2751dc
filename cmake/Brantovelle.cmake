# Folders of the project, so that it also builds when another project adds it as a subfolder.
set(BRANTOVELLE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
cmake_path(NORMAL_PATH BRANTOVELLE_ROOT)
set(BRANTOVELLE_BINARY_ROOT ${PROJECT_BINARY_DIR})

# Folders that hold a library of their own inside another library's folder.
set(BRANTOVELLE_NESTED_LIBRARIES world/units/server ai/navigation platform/sdl)

# One static library per subsystem folder: every .cpp in the folder and its theme subfolders
# belongs to it, except those of a nested library.
function(brantovelle_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${BRANTOVELLE_ROOT}/src/${dir}/*.cpp)
  foreach(nested ${BRANTOVELLE_NESTED_LIBRARIES})
    if(NOT nested STREQUAL dir)
      list(FILTER srcs EXCLUDE REGEX "/src/${nested}/")
    endif()
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${BRANTOVELLE_ROOT}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
    brantovelle_batch_sources(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${BRANTOVELLE_ROOT}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# The test build compiles the sources of each library and test binary as one batch (a unity build):
# the headers and templates that the files share are then compiled once instead of once a file,
# which more than halves the build on two cores. Names at file scope must then differ between the
# files of one library or test binary; a clash shows at once in the test build.
option(BRANTOVELLE_BATCH_BUILD "Compile the sources of each library and test binary as one batch (unity build)" OFF)
function(brantovelle_batch_sources target)
  if(BRANTOVELLE_BATCH_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # A batch includes the sources, so the compiler takes a test fixture of a source's anonymous
    # namespace for one of a header's.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One GoogleTest binary per subsystem: every .cpp in tests/<dir>. Its tests reach ctest one suite
# per entry (cmake/AddTestSuites.cmake); the window tests' suites, named in
# BRANTOVELLE_WINDOW_TEST_SUITES, one test per entry.
function(brantovelle_test name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${BRANTOVELLE_ROOT}/tests/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE test_support GTest::gtest GTest::gmock GTest::gtest_main ${ARGN})
  brantovelle_batch_sources(${name})
  # ctest learns the binary's suites once it is linked.
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(REGEX REPLACE "^test_" "" prefix ${name})
  string(REPLACE ";" "," window_suites "${BRANTOVELLE_WINDOW_TEST_SUITES}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DEXE=$<TARGET_FILE:${name}> -DPREFIX=${prefix} -DOUT=${suites_file}
      -DWINDOW=${window_suites} -P ${BRANTOVELLE_ROOT}/cmake/AddTestSuites.cmake
    BYPRODUCTS ${suites_file} VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites_file})
endfunction()
