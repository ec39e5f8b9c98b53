# libskymap for embedding apps: a shared library exporting only the skymap_ C interface, and a
# static one, installed with the header, the assets, the generated textures and the catalogue
# (share/skymap), a CMake package (find_package(skymap) -> skymap::skymap, skymap::skymap_static)
# and a pkg-config file. The in-tree targets stay as they are; this only adds.
include(GNUInstallDirs)

set(skymap_lib_objects)
foreach(dir IN LISTS SKYMAP_LOGIC_DIRS)
  if(TARGET skymap_${dir})
    list(APPEND skymap_lib_objects $<TARGET_OBJECTS:skymap_${dir}>)
  endif()
endforeach()
set(skymap_platform_archives)
foreach(area core ui services almanac render)
  if(TARGET platform_${area})
    list(APPEND skymap_platform_archives platform_${area})
  endif()
endforeach()

add_library(skymap_shared SHARED ${skymap_lib_objects})
set_target_properties(skymap_shared PROPERTIES OUTPUT_NAME skymap VERSION ${PROJECT_VERSION} SOVERSION 0
  LINKER_LANGUAGE CXX LINK_DEPENDS ${SKYMAP_SOURCE_DIR}/cmake/skymap.map)
target_link_libraries(skymap_shared PRIVATE ${skymap_platform_archives} ${ERFA_LIBRARY})
target_link_options(skymap_shared PRIVATE -Wl,--version-script=${SKYMAP_SOURCE_DIR}/cmake/skymap.map -Wl,--no-undefined
  -Wl,--as-needed)
target_include_directories(skymap_shared PUBLIC $<BUILD_INTERFACE:${SKYMAP_SOURCE_DIR}/include>)

# The static library carries the platform archives' objects too, as one object, so an app links one file. It is
# merged again whenever any of its archives changes.
add_library(skymap_logic_archive STATIC ${skymap_lib_objects})
set_target_properties(skymap_logic_archive PROPERTIES LINKER_LANGUAGE CXX)
set(skymap_merge_inputs $<TARGET_FILE:skymap_logic_archive>)
foreach(a IN LISTS skymap_platform_archives)
  list(APPEND skymap_merge_inputs $<TARGET_FILE:${a}>)
endforeach()
set(skymap_static_file ${CMAKE_CURRENT_BINARY_DIR}/libskymap.a)
add_custom_command(OUTPUT ${skymap_static_file}
  COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DLD=${CMAKE_LINKER} -DOUT=${skymap_static_file} "-DIN=${skymap_merge_inputs}"
          -P ${SKYMAP_SOURCE_DIR}/cmake/MergeArchives.cmake
  DEPENDS skymap_logic_archive ${skymap_platform_archives} ${skymap_merge_inputs}
          ${SKYMAP_SOURCE_DIR}/cmake/MergeArchives.cmake
  COMMENT "Merging libskymap.a"
  VERBATIM)
add_custom_target(skymap_static ALL DEPENDS ${skymap_static_file})

# What a static link needs besides libskymap.a (system libraries, in link order; the install test
# links the example against the archive with exactly these).
set(skymap_static_libs GLESv2 freetype fontconfig png16 sqlite3 curl nova erfa stdc++ m)
set(SKYMAP_PC_LIBS_PRIVATE "")
foreach(l IN LISTS skymap_static_libs)
  string(APPEND SKYMAP_PC_LIBS_PRIVATE " -l${l}")
endforeach()

install(TARGETS skymap_shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${skymap_static_file} DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${SKYMAP_SOURCE_DIR}/include/skymap/skymap.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/skymap)
install(DIRECTORY ${SKYMAP_ASSETS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/skymap/assets
  PATTERN README.md EXCLUDE)
install(DIRECTORY ${SKYMAP_GENERATED_ASSETS_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/skymap/generated
  PATTERN .assetgen-stamp EXCLUDE PATTERN deepstars.tiles EXCLUDE)
install(FILES ${SKYMAP_SOURCE_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DATADIR}/skymap)

# Both files find the prefix relative to themselves, so the installed tree can move.
file(RELATIVE_PATH SKYMAP_CONFIG_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/cmake/skymap ${CMAKE_INSTALL_PREFIX})
file(RELATIVE_PATH SKYMAP_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(JOIN ";" SKYMAP_STATIC_LINK_LIBRARIES ${skymap_static_libs})
configure_file(${SKYMAP_SOURCE_DIR}/cmake/package/skymapConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/skymapConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/skymapConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/skymapConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/skymapConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/skymap)
# skymap.pc for the shared library; skymap-static.pc names the archive itself, as the linker would
# otherwise take the .so beside it for -lskymap.
foreach(pc skymap skymap-static)
  configure_file(${SKYMAP_SOURCE_DIR}/cmake/package/${pc}.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
