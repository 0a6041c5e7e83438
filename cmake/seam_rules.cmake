# The headers code above the seam may not include, shared by the kit's layer
# check (tests/checks/layers.cmake) and by the programs of an installed kit
# (vorn_add_program, cmake/VornKitProgram.cmake).
#
# SEAM_OS_HEADERS: the host's own services, which only platform/host calls.
# SEAM_OUTPUT_HEADERS: the C library's and the streams' output. What a program
# prints with them goes to the host's terminal, never to the card's console; a
# program prints with dos::printf and dos::eprintf (platform/dos.h)
# and formats with dos::format.
set(SEAM_OS_HEADERS "^(unistd|fcntl|dirent|termios|poll|pthread|signal|dlfcn|pty|time)\\.h$|^(sys|asm|linux|arpa|netinet)/|^(csignal|ctime|thread|chrono|filesystem|fstream|future|mutex|condition_variable)$")
set(SEAM_OUTPUT_HEADERS "^(cstdio|stdio\\.h|iostream|print)$")
set(SEAM_OUTPUT_RULE "above the seam: the C library's output reaches the host's terminal, not the card's console; print with dos::printf from platform/dos.h")
