# What every program says of itself: its version (from project(), the one place it is set),
# and on Windows its icon and version resource.
#
#   toolmgr_version          a library whose header toolmgr_version.h holds kVersion and
#                            kProductName, for --version and the about box
#   toolmgr_program_resources(TARGET "DESCRIPTION" [WINDOW])
#                            on Windows, the icon, a VERSIONINFO and a manifest in TARGET.exe:
#                            the window program (WINDOW) has res/toolmgr.ico and asks for the
#                            administrator, as the host's own programs do; the command-line
#                            programs have res/console.ico and run as their caller

set(TOOLMGR_VERSION_MINOR 0)
set(TOOLMGR_VERSION_PATCH 0)
if(PROJECT_VERSION_MINOR)
  set(TOOLMGR_VERSION_MINOR ${PROJECT_VERSION_MINOR})
endif()
if(PROJECT_VERSION_PATCH)
  set(TOOLMGR_VERSION_PATCH ${PROJECT_VERSION_PATCH})
endif()
set(TOOLMGR_VERSION "${PROJECT_VERSION_MAJOR}.${TOOLMGR_VERSION_MINOR}.${TOOLMGR_VERSION_PATCH}")
set(TOOLMGR_PRODUCT_NAME "岚澄工具箱工具管理器")
# The maker and copyright Explorer's 详细信息 shows: the LICENSE's holder.
set(TOOLMGR_COMPANY_NAME "the tool manager's authors")
set(TOOLMGR_COPYRIGHT "Copyright © 2026 ${TOOLMGR_COMPANY_NAME}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/toolmgr_version.h.in
               ${CMAKE_BINARY_DIR}/generated/toolmgr_version.h @ONLY)
add_library(toolmgr_version INTERFACE)
target_include_directories(toolmgr_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

function(toolmgr_program_resources target description)
  if(NOT WIN32)
    return()
  endif()
  set(TOOLMGR_RC_NAME ${target})
  set(TOOLMGR_RC_DESCRIPTION "${description}")
  if("WINDOW" IN_LIST ARGN)
    set(TOOLMGR_RC_ICON ${CMAKE_SOURCE_DIR}/res/toolmgr.ico)
    set(TOOLMGR_MANIFEST_LEVEL requireAdministrator)
  else()
    set(TOOLMGR_RC_ICON ${CMAKE_SOURCE_DIR}/res/console.ico)
    set(TOOLMGR_MANIFEST_LEVEL asInvoker)
  endif()
  set(TOOLMGR_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/res/toolmgr.manifest.in ${TOOLMGR_RC_MANIFEST} @ONLY)
  set(depends ${TOOLMGR_RC_ICON} ${TOOLMGR_RC_MANIFEST})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/res/program.rc.in ${rc} @ONLY)
  # windres names no dependencies of its own.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
