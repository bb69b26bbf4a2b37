# GoogleTest from Debian's googletest sources, built with the project's compiler (mingw too).
enable_testing()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own sources are not ours to keep warnings-clean (GCC 12 finds false -Wrestrict cases in them).
target_compile_options(gtest PRIVATE -w)
include(GoogleTest)
