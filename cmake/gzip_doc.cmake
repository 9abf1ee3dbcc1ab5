# Writes PELTA_DOC_OUTPUT: PELTA_DOC_SOURCE gzipped (gzip -9n: no name or time
# in the header, so the file comes out the same each time), passed through
# scdoc first when PELTA_DOC_SCDOC names it (a manual page). Runs as a build
# step (cmake -P) and from the install, which makes a file no build made yet.
#   cmake -DPELTA_DOC_SOURCE=… -DPELTA_DOC_OUTPUT=… -DPELTA_GZIP=… [-DPELTA_DOC_SCDOC=…] -P gzip_doc.cmake
get_filename_component(pelta_doc_dir "${PELTA_DOC_OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${pelta_doc_dir}")
# Written beside the output and renamed, so a failed run leaves no half file.
set(pelta_doc_partial "${PELTA_DOC_OUTPUT}.partial")
if(PELTA_DOC_SCDOC)
  execute_process(COMMAND "${PELTA_DOC_SCDOC}" COMMAND "${PELTA_GZIP}" -9n
                  INPUT_FILE "${PELTA_DOC_SOURCE}" OUTPUT_FILE "${pelta_doc_partial}"
                  COMMAND_ERROR_IS_FATAL ANY)
else()
  execute_process(COMMAND "${PELTA_GZIP}" -9n
                  INPUT_FILE "${PELTA_DOC_SOURCE}" OUTPUT_FILE "${pelta_doc_partial}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
file(RENAME "${pelta_doc_partial}" "${PELTA_DOC_OUTPUT}")
