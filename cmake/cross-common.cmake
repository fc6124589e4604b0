# What the cross builds share. GoogleTest's sources come from the build machine: they do not
# depend on the target, and Debian ships them for the host.
set(KORVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest's sources, built for the target when its libraries are not there")
# Programs of the build that run during the build (man pages) would need the emulator.
set(KORVANE_MAN_PAGES OFF CACHE BOOL "")
