# Leaves out of the page's package what the module never reads (documentation, credits; the
# credits are in NOTICE, which the page links).
file(GLOB_RECURSE doomed ${DIR}/*README.md ${DIR}/*CREDITS.txt ${DIR}/*.assetgen-stamp ${DIR}/*deepstars.tiles)
if(doomed)
  file(REMOVE ${doomed})
endif()
