# Makes the archive OUT as ONE relocatable object (ld -r): every member of the first archive of IN
# (the module's own objects) and, from the others (the platform), the members those need, exactly
# as the shared library is linked. An app that links the archive then takes all of the module as
# soon as it calls skymap_*: the self-registering parts (frame slots, dialogs), which nothing
# names, come along instead of being left out member by member, and platform parts the module
# never calls (the headless EGL backend of the command) stay out with their libraries.
file(REMOVE ${OUT})
list(POP_FRONT IN logic)
set(object ${OUT}.o)
execute_process(COMMAND ${LD} -r -o ${object} --whole-archive ${logic} --no-whole-archive --start-group ${IN} --end-group
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "linking the archives into one object for ${OUT} failed")
endif()
execute_process(COMMAND ${AR} qcs ${OUT} ${object} RESULT_VARIABLE rc)
file(REMOVE ${object})
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "making ${OUT} failed")
endif()
