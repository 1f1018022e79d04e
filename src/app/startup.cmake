# The program's start-up (run, the set-up hook) and the executable itself.
add_library(vantrel_startup STATIC
  ${CMAKE_CURRENT_LIST_DIR}/run.cpp
  ${CMAKE_CURRENT_LIST_DIR}/setup_hook.cpp)
target_link_libraries(vantrel_startup PUBLIC
  vantrel_dispatch vantrel_manifest vantrel_shell_webkitgtk vantrel_engine vantrel_platform_headers)

add_executable(vantrel ${PROJECT_SOURCE_DIR}/src/main.cpp)
# The engine names the platform interface; the X11 backend after it provides it.
target_link_libraries(vantrel PRIVATE vantrel_startup vantrel_engine vantrel_identity vantrel_platform_x11)
