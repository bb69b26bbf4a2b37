# Third-party libraries. SQLite is the amalgamation that scripts/install-deps puts into deps/sqlite3.
find_package(Threads REQUIRED)

set(SIBRA_SQLITE_DIR ${CMAKE_SOURCE_DIR}/deps/sqlite3)
if(NOT EXISTS ${SIBRA_SQLITE_DIR}/sqlite3.c)
  message(FATAL_ERROR "falta deps/sqlite3/sqlite3.c: ejecuta scripts/install-deps")
endif()
add_library(sqlite3 STATIC ${SIBRA_SQLITE_DIR}/sqlite3.c)
target_include_directories(sqlite3 SYSTEM PUBLIC ${SIBRA_SQLITE_DIR})
# Files of the per-user folder are private: the database and its journals are created 0600.
target_compile_definitions(sqlite3 PRIVATE SQLITE_DQS=0 SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=2
  SQLITE_DEFAULT_FILE_PERMISSIONS=0600)
# mingw has no localtime_r to link: SQLite then uses localtime_s by itself.
if(NOT WIN32)
  target_compile_definitions(sqlite3 PRIVATE HAVE_LOCALTIME_R=1)
endif()
# One 9.5 MB translation unit, the longest step of the build; the sanitizers add nothing useful there.
target_compile_options(sqlite3 PRIVATE -O1 -fno-sanitize=all)
target_link_libraries(sqlite3 PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
if(NOT WIN32)
  target_link_libraries(sqlite3 PUBLIC m)
endif()

if(WIN32)
  # Header-only forms, exposed through folders of their own: -I/usr/include would bring glibc's headers.
  set(hdr ${CMAKE_BINARY_DIR}/hdr)
  file(MAKE_DIRECTORY ${hdr})
  foreach(d nlohmann fmt)
    if(NOT EXISTS ${hdr}/${d})
      file(CREATE_LINK /usr/include/${d} ${hdr}/${d} SYMBOLIC)
    endif()
  endforeach()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${hdr})
  add_library(fmt::fmt INTERFACE IMPORTED)
  target_include_directories(fmt::fmt SYSTEM INTERFACE ${hdr})
  target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
else()
  find_package(nlohmann_json 3.11 REQUIRED)
  find_package(fmt REQUIRED)
  find_package(PkgConfig REQUIRED)
endif()
