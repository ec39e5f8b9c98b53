# Readies the browser package's copy of the data (DIR): leaves out what the module never reads
# (documentation, credits, which NOTICE carries; the deep star tiles, which the eyepiece view does
# without), halves the deep-sky pictures to 128 px with the native SHRINK tool, as they are most
# of what the page loads before its first frame, and keeps only the catalogue stars' proper
# motions (the native PRUNE tool).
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
execute_process(COMMAND ${PRUNE} ${DIR}/assets/csv.byte ${DIR}/generated/Stars/hip_pm.tsv RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the proper motions could not be pruned")
endif()
