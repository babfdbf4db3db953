# DESCRIPTION: What Gemlift is built from, said once: CMakeLists.txt makes its
# targets from these lists, for the desktop and the tests as for the browser
# (GEMLIFT_BACKEND=web, with Emscripten). Sources are picked
# up by folder, so a new file in a folder needs no line here.

get_filename_component(GEMLIFT_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The platform layer: USER, GDI, KERNEL, the backend slot, the change list and
# the present log. It links no backend.
file(GLOB GEMLIFT_LAYER_SOURCES CONFIGURE_DEPENDS
  ${GEMLIFT_ROOT}/platform/*.cpp ${GEMLIFT_ROOT}/platform/gdi/*.cpp
  ${GEMLIFT_ROOT}/platform/user/*.cpp ${GEMLIFT_ROOT}/platform/kernel/*.cpp)
# The headless run (a test's or the replay driver's input and clock, headless.h),
# the inspection module (what they may look at in the layer, inspect.h) and the
# picture checks of a run (checks.h): for tests and tools only, which link them
# with the headless backend. A program a player runs has none of them.
set(GEMLIFT_HEADLESS_RUN_SOURCES ${GEMLIFT_ROOT}/platform/testing/headless.cpp ${GEMLIFT_ROOT}/platform/testing/inspect.cpp
  ${GEMLIFT_ROOT}/platform/testing/checks.cpp)
list(REMOVE_ITEM GEMLIFT_LAYER_SOURCES ${GEMLIFT_HEADLESS_RUN_SOURCES})

# The backends, each in its folder. The SDL backend's program (its main and the
# command line it reads) and the browser's main lie beside their backends.
file(GLOB GEMLIFT_HEADLESS_BACKEND_SOURCES CONFIGURE_DEPENDS ${GEMLIFT_ROOT}/platform/backend/headless/*.cpp)
file(GLOB GEMLIFT_SDL_BACKEND_SOURCES CONFIGURE_DEPENDS ${GEMLIFT_ROOT}/platform/backend/sdl/*.cpp)
set(GEMLIFT_SDL_MAIN ${GEMLIFT_ROOT}/platform/backend/sdl/program/main.cpp)
file(GLOB GEMLIFT_WEB_BACKEND_SOURCES CONFIGURE_DEPENDS ${GEMLIFT_ROOT}/platform/backend/web/*.cpp)
set(GEMLIFT_WEB_MAIN ${GEMLIFT_ROOT}/platform/backend/web/web_main.cpp)
list(REMOVE_ITEM GEMLIFT_WEB_BACKEND_SOURCES ${GEMLIFT_WEB_MAIN})
# The browser backend's pure conversions, which its tests run without a browser.
set(GEMLIFT_WEB_CONVERT_SOURCES ${GEMLIFT_ROOT}/platform/backend/web/web_convert.cpp)

# The program, which sees its own folders and the layer's api.h.
file(GLOB GEMLIFT_GAME_SOURCES CONFIGURE_DEPENDS
  ${GEMLIFT_ROOT}/game/*.cpp ${GEMLIFT_ROOT}/scene/*.cpp ${GEMLIFT_ROOT}/highscor/*.cpp)
set(GEMLIFT_GAME_INCLUDE_DIRS ${GEMLIFT_ROOT}/game ${GEMLIFT_ROOT}/scene ${GEMLIFT_ROOT}/highscor)

# The resource compiler (a build-time tool of the build machine) and the one PNG
# writer, of its files and of the headless pictures.
file(GLOB GEMLIFT_RC_SOURCES CONFIGURE_DEPENDS ${GEMLIFT_ROOT}/tools/rc/*.cpp)
set(GEMLIFT_PNG_SOURCES ${GEMLIFT_ROOT}/platform/png/png_file.cpp)

file(GLOB_RECURSE GEMLIFT_RESOURCE_INPUTS CONFIGURE_DEPENDS
  ${GEMLIFT_ROOT}/resources/*.rc ${GEMLIFT_ROOT}/resources/*.h
  ${GEMLIFT_ROOT}/resources/*.xpm ${GEMLIFT_ROOT}/resources/*.bdf)

# The resource step: the resource compiler RC (a target of this build, or the
# path of one built for the build machine) turns resources/ into the C++ file
# CPP and the picture files beside the program in PICTURE_DIR (the About box's).
function(gemlift_compile_resources RC CPP PICTURE_DIR)
  get_filename_component(cpp_dir ${CPP} DIRECTORY)
  add_custom_command(
    OUTPUT ${CPP} ${PICTURE_DIR}/asp.bmp ${PICTURE_DIR}/gemlift.bmp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${cpp_dir} ${PICTURE_DIR}
    COMMAND ${RC} ${GEMLIFT_ROOT}/resources/gemlift.rc --cpp ${CPP} --pictures ${PICTURE_DIR}
    DEPENDS ${RC} ${GEMLIFT_RESOURCE_INPUTS}
    WORKING_DIRECTORY ${GEMLIFT_ROOT}/resources
    COMMENT "Compiling resources")
endfunction()
