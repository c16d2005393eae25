# cmake -DSCHEME=... -DSOURCE=x.ss -DOUTPUT=x.inc -P scheme_to_fasl_inc.cmake
# Compiles a Scheme source with the installed run time's compiler and writes
# the compiled object as bytes for a C++ array initialiser, so that the
# program loads it with no compiler of its own.
get_filename_component(dir ${OUTPUT} DIRECTORY)
get_filename_component(name ${OUTPUT} NAME_WE)
set(fasl ${dir}/${name}.so)
set(driver ${dir}/${name}.compile.ss)
file(WRITE ${driver} "(let ([args (command-line-arguments)]) (compile-file (car args) (cadr args)))\n")
execute_process(COMMAND ${SCHEME} -q --script ${driver} ${SOURCE} ${fasl}
                RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT EXISTS ${fasl})
  message(FATAL_ERROR "compiling ${SOURCE} failed: ${errors}")
endif()
file(READ ${fasl} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "${bytes}\n")
