# find_package(Vantrel CONFIG): the imported target Vantrel::Vantrel, the
# shared library with Vantrel.h on its include path.
include(${CMAKE_CURRENT_LIST_DIR}/VantrelTargets.cmake)
