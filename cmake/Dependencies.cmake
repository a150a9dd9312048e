# Debian packages, found through pkg-config where they ship a .pc file.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(LUAJIT   REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(SDL2     REQUIRED IMPORTED_TARGET sdl2)
# The X server's error handler (SDL's window system on Linux; platform/window.cpp).
pkg_check_modules(X11      REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(GLEW     REQUIRED IMPORTED_TARGET glew)
pkg_check_modules(GL       REQUIRED IMPORTED_TARGET gl)
pkg_check_modules(MINIZIP  REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB     REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(PNG      REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(JPEG     REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(VORBIS   REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)  # fixtures and demo sounds only
pkg_check_modules(ENET     REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(CURL     REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(BULLET   REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# OpenAL is opened at run time with dlopen; only its headers are used at build time.
pkg_check_modules(OPENAL   REQUIRED openal)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
