# The shell's application layer, free of any GUI toolkit: configuration and context types, the
# asset store and its serving rules, the built-in commands and the application builder. The
# WebKitGTK shell (webkitgtk/) runs it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)

add_library(vantrel_shell_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/asset_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_request.cpp
  ${CMAKE_CURRENT_LIST_DIR}/local_origin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/package_info.cpp
  ${CMAKE_CURRENT_LIST_DIR}/builtin_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application_builder.cpp)
target_link_libraries(vantrel_shell_app PUBLIC vantrel_shell_core vantrel_platform_headers PkgConfig::BROTLI_DEC)
