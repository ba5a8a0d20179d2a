# Installs a build into a fresh prefix and builds and runs an outside project
# against it through find_package(Vantrel 1.0 CONFIG REQUIRED); a request for
# another major version must be refused.
#   cmake -DBUILD_DIR=<build> -DWORK=<dir> -DCONSUMER=<tests/package_consumer>
#         -P check_install.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f include/Vantrel.h include/Vantrel_vulkan.h lib/libVantrel.so lib/cmake/Vantrel/VantrelConfig.cmake
          lib/cmake/Vantrel/VantrelConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

run("configure the consumer" ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release)
run("build the consumer" ${CMAKE_COMMAND} --build ${WORK}/consumer)
run("run the consumer" ${WORK}/consumer/consumer)
message(STATUS "consumer: ${out}")
if(NOT out MATCHES "^ok .* from ${prefix}/lib/libVantrel\\.so")
  message(FATAL_ERROR "the consumer did not run on the installed library: ${out}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER} -B ${WORK}/consumer2
    -DCMAKE_PREFIX_PATH=${prefix} -DWANT_VERSION=2.0
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "Vantrel")
  message(FATAL_ERROR "find_package(Vantrel 2.0) was not refused:\n${out}\n${err}")
endif()
message(STATUS "installed package found, linked and run; version 2.0 refused")
