# The libFuzzer targets. Only in a clang build configured with SKYMAP_FUZZ=ON (tests/fuzz/run.sh
# makes one): every object of the module then carries the fuzzer's coverage and the sanitizers.
set(fuzz_dir ${SKYMAP_SOURCE_DIR}/tests/fuzz)
function(skymap_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${name} PRIVATE ${SKYMAP_SOURCE_DIR} ${SKYMAP_SOURCE_DIR}/include
    ${SKYMAP_SOURCE_DIR}/src ${SKYMAP_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE SKYMAP_FUZZ_ASSETS="${SKYMAP_ASSETS_DIR}")
endfunction()

# The catalogue bundle: the decoder alone, so every input is quick.
skymap_fuzz_target(fuzz_loadcsv ${fuzz_dir}/fuzz_loadcsv.cpp ${fuzz_dir}/stubs.cpp
  ${SKYMAP_SOURCE_DIR}/src/data/DynamicPacket.cpp ${SKYMAP_SOURCE_DIR}/src/data/DataTables.cpp
  ${SKYMAP_SOURCE_DIR}/src/data/DataManager.cpp)

# Everything that reaches the running module from outside.
foreach(t fuzz_host fuzz_input fuzz_web)
  skymap_fuzz_target(${t} ${fuzz_dir}/${t}.cpp)
  target_link_libraries(${t} PRIVATE skymap_all)
endforeach()

# Script lines, through the command's own parser and session.
skymap_fuzz_target(fuzz_script ${fuzz_dir}/fuzz_script.cpp ${SKYMAP_SOURCE_DIR}/apps/skymap/aim.cpp
  ${SKYMAP_SOURCE_DIR}/apps/skymap/options.cpp ${SKYMAP_SOURCE_DIR}/apps/skymap/screenshot.cpp
  ${SKYMAP_SOURCE_DIR}/apps/skymap/session.cpp ${SKYMAP_SOURCE_DIR}/apps/skymap/uitools.cpp)
target_link_libraries(fuzz_script PRIVATE skymap_all)
target_compile_definitions(fuzz_script PRIVATE SKYMAP_DEFAULT_ASSETS="${SKYMAP_ASSETS_DIR}"
  SKYMAP_DEFAULT_GENERATED_ASSETS="${SKYMAP_GENERATED_ASSETS_DIR}")

# The desktop's JSON-lines host input, line by line.
skymap_fuzz_target(fuzz_jsonlines ${fuzz_dir}/fuzz_jsonlines.cpp)
target_link_libraries(fuzz_jsonlines PRIVATE skymap_all)

# skymap-server's request handling: the request reader and the routes over a store in memory.
if(TARGET skymap_server_lib)
  skymap_fuzz_target(fuzz_server ${fuzz_dir}/fuzz_server.cpp)
  target_link_libraries(fuzz_server PRIVATE skymap_server_lib)
endif()
