# The Windows tests run under Wine, in a prefix of their own under the build
# folder: never the user's ~/.wine. A fixture makes it ready before any test:
# the stub Shutdown.exe in its system folder (Wine's built-in shutdown.exe
# only logs; "shutdown.exe=n" runs the file there instead), and PDF documents
# opened with a recording stub.
enable_language(C)

set(DORVELLA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix for the tests")

# The stand-in for Shutdown.exe and for a document viewer.
add_executable(record_command_line windows/record_command_line.c)
target_link_options(record_command_line PRIVATE -static)

# The DLLs the tests load: Qt's, the compiler's (libstdc++, libgcc, winpthread)
# and zlib (Qt Core), copied into one folder, so that WINEPATH has one entry
# (a list in a test's environment cannot hold the separator).
set(dll_folder ${CMAKE_BINARY_DIR}/wine-dlls)
file(MAKE_DIRECTORY ${dll_folder})
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll zlib1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY ${found} DESTINATION ${dll_folder})
endforeach()
foreach(qt_library Qt6::Core Qt6::Test)
  get_target_property(dll ${qt_library} IMPORTED_LOCATION_RELEASE)
  file(COPY ${dll} DESTINATION ${dll_folder})
endforeach()

# Wine maps the root of the Linux file system as drive Z:.
function(dorvella_wine_path out path)
  string(REPLACE "/" "\\" native "${path}")
  set(${out} "Z:${native}" PARENT_SCOPE)
endfunction()
dorvella_wine_path(wine_dlls ${dll_folder})

# Read by dorvella_test. Only the stub may answer for Shutdown.exe.
set(DORVELLA_WINE_ENV "DORVELLA_WINE=${DORVELLA_WINE}" "WINEPREFIX=${DORVELLA_WINEPREFIX}" "WINEDEBUG=-all"
    "WINEDLLOVERRIDES=shutdown.exe=n" "WINEPATH=${wine_dlls}")

add_test(NAME wine_prefix
         COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine_prefix.sh ${DORVELLA_WINE}
                 ${DORVELLA_WINEPREFIX} $<TARGET_FILE:record_command_line>)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine_prefix)
