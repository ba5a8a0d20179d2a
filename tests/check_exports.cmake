# Checks one built library: its defined dynamic symbols must be exactly the
# list in EXPECTED, and every PT_LOAD segment must be aligned to at least
# 16 KiB, so that it loads on devices with 16 KiB pages (32-bit libraries
# too: Play's 16 KB checks look at every ABI of a package).
#   cmake -DREADELF=readelf -DLIBRARY=libVantrel.so -DEXPECTED=exported_symbols.txt
#         -P check_exports.cmake
set(_min_align 16384)

function(_readelf out)
  execute_process(COMMAND ${READELF} ${ARGN} --wide ${LIBRARY}
    OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "readelf ${ARGN} failed on ${LIBRARY}")
  endif()
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(problems "")

# ---- Segment alignment ------------------------------------------------------
_readelf(header --file-header)
set(elf_class "")
foreach(line IN LISTS header)
  if(line MATCHES "^ *Class: +(ELF32|ELF64)")
    set(elf_class ${CMAKE_MATCH_1})
  endif()
endforeach()
if(elf_class STREQUAL "")
  message(FATAL_ERROR "${LIBRARY}: no ELF class in readelf's header")
endif()
set(loads 0)
_readelf(segments --program-headers)
foreach(line IN LISTS segments)
  # Type Offset VirtAddr PhysAddr FileSiz MemSiz Flg Align
  if(line MATCHES "^ *LOAD +0x[0-9a-f]+ +0x[0-9a-f]+ .* (0x[0-9a-f]+)$")
    math(EXPR loads "${loads} + 1")
    math(EXPR align "${CMAKE_MATCH_1}")
    if(align LESS _min_align)
      string(APPEND problems "\n  PT_LOAD aligned to ${align}, below ${_min_align}: ${line}")
    endif()
  endif()
endforeach()
if(loads EQUAL 0)
  string(APPEND problems "\n  no PT_LOAD segment found")
endif()

# ---- Export set -----------------------------------------------------------
_readelf(symbols --dyn-syms)
set(actual)
foreach(line IN LISTS symbols)
  # Num: Value Size Type Bind Vis Ndx Name
  if(line MATCHES "^ *[0-9]+: +[0-9a-f]+ +[0-9]+ +([A-Z]+) +(GLOBAL|WEAK|GNU_UNIQUE) +DEFAULT +([A-Z0-9]+) +([^ @]+)")
    if(NOT CMAKE_MATCH_3 STREQUAL "UND")
      list(APPEND actual "${CMAKE_MATCH_4}")
    endif()
  endif()
endforeach()
list(SORT actual)
file(STRINGS ${EXPECTED} expected)
list(SORT expected)
if(NOT actual STREQUAL expected)
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  string(APPEND problems "\n  exported symbols differ; unexpected: ${extra}; missing: ${missing}")
endif()

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${LIBRARY} (${elf_class}):${problems}")
endif()
list(LENGTH actual n)
message(STATUS "${LIBRARY} (${elf_class}): ${loads} PT_LOAD segments aligned to >= ${_min_align}, exports match: ${n} symbols")
