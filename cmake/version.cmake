# The version's other spellings, from the project's (1.0.0.2), worked out here
# alone:
#   DORVELLA_DISPLAY_VERSION  major, two-digit minor, four-digit revision, as
#                             the window and the help document show it (1.00.0002)
#   DORVELLA_RC_VERSION       the four numbers with commas, as a Windows
#                             resource file takes them (1,0,0,2)
# The build includes this after project(). Scripts run it on its own,
#   cmake -P cmake/version.cmake
# which reads the version from the project() line and prints both, in that
# order, on one line.
if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt" project_line
       REGEX "^project\\(Dorvella VERSION ")
  string(REGEX REPLACE "^project\\(Dorvella VERSION ([0-9.]+).*" "\\1" PROJECT_VERSION
                       "${project_line}")
  string(REPLACE "." ";" parts "${PROJECT_VERSION}")
  list(GET parts 0 PROJECT_VERSION_MAJOR)
  list(GET parts 1 PROJECT_VERSION_MINOR)
  list(GET parts 3 PROJECT_VERSION_TWEAK)
endif()

math(EXPR minor "100 + ${PROJECT_VERSION_MINOR}")
math(EXPR revision "10000 + ${PROJECT_VERSION_TWEAK}")
string(SUBSTRING "${minor}" 1 2 minor)
string(SUBSTRING "${revision}" 1 4 revision)
set(DORVELLA_DISPLAY_VERSION "${PROJECT_VERSION_MAJOR}.${minor}.${revision}")
string(REPLACE "." "," DORVELLA_RC_VERSION "${PROJECT_VERSION}")
unset(minor)
unset(revision)

if(CMAKE_SCRIPT_MODE_FILE)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo
                          "${DORVELLA_DISPLAY_VERSION} ${DORVELLA_RC_VERSION}")
endif()
