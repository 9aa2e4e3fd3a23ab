# Header-only libraries for a cross build. They contain no code for any one system, so the build machine's
# copies serve the cross compiler as well; only their folder is offered, never the rest of /usr/include,
# whose C library headers would mix with MinGW's.
set(BRANTEL_CROSS_PACKAGES ${CMAKE_BINARY_DIR}/cross-packages)

# nlohmann-json (Debian nlohmann-json3-dev): the target nlohmann_json::nlohmann_json for find_package.
if(EXISTS /usr/include/nlohmann/json.hpp AND NOT nlohmann_json_DIR)
  file(MAKE_DIRECTORY ${BRANTEL_CROSS_PACKAGES}/include ${BRANTEL_CROSS_PACKAGES}/nlohmann_json)
  file(CREATE_LINK /usr/include/nlohmann ${BRANTEL_CROSS_PACKAGES}/include/nlohmann SYMBOLIC)
  file(WRITE ${BRANTEL_CROSS_PACKAGES}/nlohmann_json/nlohmann_jsonConfig.cmake
       "if(NOT TARGET nlohmann_json::nlohmann_json)\n"
       "  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)\n"
       "  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
       "    INTERFACE_INCLUDE_DIRECTORIES \"${BRANTEL_CROSS_PACKAGES}/include\")\n"
       "endif()\n")
  set(nlohmann_json_DIR ${BRANTEL_CROSS_PACKAGES}/nlohmann_json CACHE PATH "nlohmann-json for the cross build")
endif()
