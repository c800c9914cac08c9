# Runs the sound generator into a fresh scratch folder and compares each file byte for byte with
# the committed one. Usage: cmake -DGENERATOR=... -DOUT_DIR=... -DREFERENCE_DIR=... -P this-file

file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${GENERATOR}" --out-dir "${OUT_DIR}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${status}")
endif()

set(differing "")
foreach(name plomtrill_default nokiak_kwak interference_coin marimba_plom)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT_DIR}/${name}.wav" "${REFERENCE_DIR}/${name}.wav"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    list(APPEND differing ${name}.wav)
  endif()
endforeach()
if(differing)
  message(FATAL_ERROR "Regenerated sounds differ from ${REFERENCE_DIR}: ${differing}")
endif()
message(STATUS "All four regenerated sounds match ${REFERENCE_DIR}")
