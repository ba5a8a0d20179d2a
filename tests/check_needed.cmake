# Checks one built library's NEEDED entries: the Android log library and
# GLESv2, the C++ and C runtimes, and (in sanitizer builds) the sanitizer
# runtimes, nothing else. In particular no libvulkan: the library reaches
# Vulkan only through the host's getInstanceProcAddr, so it still loads on
# devices without Vulkan.
#   cmake -DREADELF=readelf -DLIBRARY=libVantrel.so [-DSANITIZE=address,...]
#         -P check_needed.cmake
execute_process(COMMAND ${READELF} --dynamic --wide ${LIBRARY}
  OUTPUT_VARIABLE text RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf --dynamic failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${text}")
set(needed)
foreach(line IN LISTS lines)
  if(line MATCHES "\\(NEEDED\\) +Shared library: \\[([^]]+)\\]")
    list(APPEND needed "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(allowed "^(liblog\\.so|libGLESv2\\.so|libstdc\\+\\+\\.so|libc\\+\\+(_shared)?\\.so|libm\\.so|libgcc_s\\.so|libc\\.so|libdl\\.so|ld-linux[-a-z0-9_]*\\.so|ld-android\\.so)")
if(SANITIZE)
  string(APPEND allowed "|^lib(a|ub|t)san\\.so|^libpthread\\.so|^librt\\.so")
endif()
set(problems "")
foreach(required "^liblog\\.so" "^libGLESv2\\.so")
  set(found FALSE)
  foreach(n IN LISTS needed)
    if(n MATCHES "${required}")
      set(found TRUE)
    endif()
  endforeach()
  if(NOT found)
    string(APPEND problems "\n  no NEEDED entry matching ${required}")
  endif()
endforeach()
foreach(n IN LISTS needed)
  if(NOT n MATCHES "${allowed}")
    string(APPEND problems "\n  unexpected NEEDED entry ${n}")
  endif()
endforeach()
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${LIBRARY}: NEEDED ${needed}${problems}")
endif()
message(STATUS "${LIBRARY}: NEEDED ${needed}")
