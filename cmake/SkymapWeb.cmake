# The browser build (emcmake; scripts/web drives it): the whole module compiled to WebAssembly for
# a WebGL 2 page. Nothing comes from emscripten's ports (they download, and the build runs offline):
# liberfa and libnova are compiled from Debian's source packages (SKYMAP_WEB_THIRD_PARTY, which
# scripts/web fills), nlohmann-json is Debian's header copy, and the browser stands in for the
# rest (Canvas 2D text, image decoding, fetch, localStorage; src/platform/web/).
set(SKYMAP_WEB_THIRD_PARTY "" CACHE PATH "folder holding the erfa/ and libnova/ source trees")
set(SKYMAP_WEB_GENERATED "" CACHE PATH "a native build's generated-assets folder (the build-time textures)")
set(SKYMAP_WEB_SHRINK "" CACHE FILEPATH "a native build's skymap_shrink_pictures (tools/webpackage)")
set(SKYMAP_WEB_PRUNE "" CACHE FILEPATH "a native build's skymap_prune_motions (tools/webpackage)")
if(NOT EXISTS ${SKYMAP_WEB_THIRD_PARTY}/erfa/src/erfa.h OR NOT EXISTS ${SKYMAP_WEB_THIRD_PARTY}/libnova/src/libnova/libnova.h)
  message(FATAL_ERROR "SKYMAP_WEB_THIRD_PARTY must hold erfa/src and libnova/src (scripts/web fetches them)")
endif()
if(NOT EXISTS ${SKYMAP_WEB_GENERATED}/MoonPhase OR NOT EXISTS ${SKYMAP_WEB_SHRINK} OR NOT EXISTS ${SKYMAP_WEB_PRUNE})
  message(FATAL_ERROR "SKYMAP_WEB_GENERATED, SKYMAP_WEB_SHRINK and SKYMAP_WEB_PRUNE must name a native build's generated-assets folder, skymap_shrink_pictures and skymap_prune_motions")
endif()

add_library(skymap_warnings INTERFACE)
# Warnings as natively, but never as errors: this is another compiler (clang 14 with emscripten's
# libc++), and the native gcc build with -Werror is the gate for the shared code.
target_compile_options(skymap_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter
  -Wno-deprecated-experimental-coroutine)

# -O2 as natively; -Os would take only about 3 % off the compressed download.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
add_link_options($<$<CONFIG:Release>:-O2>)
# Exceptions: tasks catch their errors at the task boundary.
add_compile_options(-fexceptions)
# Coroutine handoffs (an await_suspend that returns the next coroutine) compile to wasm tail calls.
add_compile_options(-mtail-call)
add_link_options(-mtail-call)
add_link_options(-fexceptions)
# C++20 coroutines through the toolchain's experimental header (src/platform/web/compat/coroutine).
include_directories(SYSTEM ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/web/compat)

# Third-party C libraries, warnings off (not our code).
file(GLOB erfa_sources ${SKYMAP_WEB_THIRD_PARTY}/erfa/src/*.c)
# Not the library's self-test, nor its version strings (filled by its own configure).
list(FILTER erfa_sources EXCLUDE REGEX "/(t_erfa_c[^/]*|erfaversion)\\.c$")
add_library(skymap_web_erfa STATIC ${erfa_sources})
target_include_directories(skymap_web_erfa SYSTEM PUBLIC ${SKYMAP_WEB_THIRD_PARTY}/erfa/src)
target_compile_options(skymap_web_erfa PRIVATE -w)
file(GLOB nova_sources ${SKYMAP_WEB_THIRD_PARTY}/libnova/src/*.c)
# misc.c is the text parsers (locations from strings), which build only with the library's own
# configure and the module never calls.
list(FILTER nova_sources EXCLUDE REGEX "/misc\\.c$")
add_library(skymap_web_nova STATIC ${nova_sources})
target_include_directories(skymap_web_nova SYSTEM PUBLIC ${SKYMAP_WEB_THIRD_PARTY}/libnova/src)
# What the library's configure would find in emscripten's libc.
set(nova_config "")
foreach(f ACOSL ASINL ATAN2L CBRT COSL MODF POW ROUND SINL SQRT STRCHR STRPBRK STRTOK_R STRTOL TZSET
    GETTIMEOFDAY INTTYPES_H STDINT_H STDLIB_H STRING_H STRINGS_H SYS_STAT_H SYS_TIME_H SYS_TYPES_H UNISTD_H LIBM)
  string(APPEND nova_config "#define HAVE_${f} 1\n")
endforeach()
string(APPEND nova_config "#define STDC_HEADERS 1\n#define PACKAGE_VERSION \"0.16\"\n#define VERSION \"0.16\"\n")
file(WRITE ${CMAKE_BINARY_DIR}/nova-config/config.h "${nova_config}")
target_include_directories(skymap_web_nova PRIVATE ${CMAKE_BINARY_DIR}/nova-config)
target_compile_options(skymap_web_nova PRIVATE -w)
set(ERFA_LIBRARY skymap_web_erfa CACHE STRING "liberfa for the web build" FORCE)
set(NOVA_LIBRARY skymap_web_nova CACHE STRING "libnova for the web build" FORCE)
set(NOVA_INCLUDE_DIR ${SKYMAP_WEB_THIRD_PARTY}/libnova/src CACHE PATH "libnova headers" FORCE)
# Natively both libraries' headers are in the system's include folder, seen by every folder.
include_directories(SYSTEM ${SKYMAP_WEB_THIRD_PARTY}/erfa/src ${SKYMAP_WEB_THIRD_PARTY}/libnova/src)

# nlohmann-json is header-only: Debian's copy, outside the emscripten sysroot.
find_path(SKYMAP_WEB_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${SKYMAP_WEB_JSON_DIR}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/web-include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/web-include)
set(nlohmann_json_FOUND TRUE)
# The folders call find_package(nlohmann_json 3 REQUIRED); the target above answers it.
file(WRITE ${CMAKE_BINARY_DIR}/web-cmake/nlohmann_jsonConfig.cmake "# the web build's imported target stands\n")
file(WRITE ${CMAKE_BINARY_DIR}/web-cmake/nlohmann_jsonConfigVersion.cmake
  "set(PACKAGE_VERSION 3.11)\nset(PACKAGE_VERSION_COMPATIBLE TRUE)\n")
set(nlohmann_json_DIR ${CMAKE_BINARY_DIR}/web-cmake CACHE PATH "" FORCE)

skymap_add_folders()

# The page's module: skymap.js + skymap.wasm + skymap.data (the assets, the catalogue and the
# build-time textures, in the browser's memory file system under /skymap).
add_executable(skymap_web ${SKYMAP_SOURCE_DIR}/src/platform/web/web_main.cpp)
set_target_properties(skymap_web PROPERTIES OUTPUT_NAME skymap SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/site)
target_link_libraries(skymap_web PRIVATE skymap_all skymap_web_erfa skymap_web_nova skymap_warnings)

# The package: what the module reads (cmake/SkymapWebPackage.cmake says what it leaves out).
set(web_package ${CMAKE_BINARY_DIR}/package)
add_custom_command(OUTPUT ${web_package}/.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${web_package}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SKYMAP_ASSETS_DIR} ${web_package}/assets
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SKYMAP_WEB_GENERATED} ${web_package}/generated
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${SKYMAP_GENERATED_ASSETS_DIR} ${web_package}/generated
  COMMAND ${CMAKE_COMMAND} -DDIR=${web_package} -DSHRINK=${SKYMAP_WEB_SHRINK} -DPRUNE=${SKYMAP_WEB_PRUNE} -P ${SKYMAP_SOURCE_DIR}/cmake/SkymapWebPackage.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${web_package}/.stamp
  DEPENDS ${SKYMAP_SOURCE_DIR}/cmake/SkymapWebPackage.cmake ${SKYMAP_WEB_SHRINK} ${SKYMAP_WEB_PRUNE}
  COMMENT "Gathering the page's files"
  VERBATIM)
add_custom_target(skymap_web_package DEPENDS ${web_package}/.stamp)
add_dependencies(skymap_web skymap_web_package)

set(web_exports _skymap_web_create_context _skymap_web_start _skymap_web_setting _skymap_web_fetch_done
  _skymap_create _skymap_destroy _skymap_frame _skymap_render _skymap_context_lost _skymap_send_message
  _skymap_feed_touch _skymap_feed_key _skymap_feed_screen_size _skymap_feed_attitude _skymap_feed_heading
  _skymap_feed_location _skymap_feed_gyroscope _skymap_feed_location_status _skymap_location_status
  _skymap_feed_permission _skymap_set_moment _skymap_use_device_clock _malloc _free)
string(JOIN "," web_exports_joined ${web_exports})
target_link_options(skymap_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
  -sENVIRONMENT=web -sEXIT_RUNTIME=0 -sINVOKE_RUN=0
  -sEXPORTED_FUNCTIONS=${web_exports_joined}
  -sEXPORTED_RUNTIME_METHODS=ccall,UTF8ToString
  --use-preload-plugins
  "SHELL:--preload-file ${web_package}/assets@/skymap/assets"
  "SHELL:--preload-file ${web_package}/generated@/skymap/generated")
