# zq::rapidxml: Debian's header-only RapidXML (librapidxml-dev) for both builds.
# The cross compiler must not search the host's /usr/include, so the Windows builds see only
# the rapidxml folder, linked into the build tree.
if(NOT TARGET zq::rapidxml)
  find_path(ZQ_RAPIDXML_DIR rapidxml/rapidxml.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZQ_RAPIDXML_DIR)
    message(FATAL_ERROR "RapidXML not found: install librapidxml-dev (scripts/install-deps)")
  endif()
  add_library(zq_rapidxml INTERFACE)
  if(ZQ_WINDOWS)
    set(zq_rapidxml_include ${CMAKE_BINARY_DIR}/rapidxml-include)
    file(MAKE_DIRECTORY ${zq_rapidxml_include})
    file(CREATE_LINK ${ZQ_RAPIDXML_DIR}/rapidxml ${zq_rapidxml_include}/rapidxml SYMBOLIC)
    target_include_directories(zq_rapidxml SYSTEM INTERFACE ${zq_rapidxml_include})
  else()
    target_include_directories(zq_rapidxml SYSTEM INTERFACE ${ZQ_RAPIDXML_DIR})
  endif()
  add_library(zq::rapidxml ALIAS zq_rapidxml)
endif()
