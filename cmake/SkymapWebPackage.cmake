# Readies the browser package's copy of the data (DIR): leaves out what the module never reads
# (documentation, credits, which NOTICE carries; the deep star tiles, which the eyepiece view does
# without) and halves the deep-sky pictures to 128 px with the native SHRINK tool, as they are
# most of what the page loads before its first frame.
file(GLOB_RECURSE doomed ${DIR}/*README.md ${DIR}/*CREDITS.txt ${DIR}/*.assetgen-stamp ${DIR}/*deepstars.tiles)
if(doomed)
  file(REMOVE ${doomed})
endif()
file(GLOB pictures ${DIR}/assets/SerchIcon/*.png)
if(pictures)
  execute_process(COMMAND ${SHRINK} 128 ${pictures} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "the pictures could not be shrunk")
  endif()
endif()
