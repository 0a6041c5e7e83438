# lcdhello, the example of docs/graphics.md, built against an installed kit:
#   cmake -S . -B build && cmake --build build && build/lcdhello
cmake_minimum_required(VERSION 3.22)
project(lcdhello CXX)
find_package(VornKit REQUIRED)
vorn_add_program(lcdhello SIDE card SOURCES lcdhello.cpp LIBS lcdgfx)
