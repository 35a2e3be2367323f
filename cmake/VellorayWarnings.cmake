# One interface target carries the warning flags; every target of ours links it.
add_library(velloray_warnings INTERFACE)
target_compile_options(velloray_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual
  -Wformat=2 -Wimplicit-fallthrough)
