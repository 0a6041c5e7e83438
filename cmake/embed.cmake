# cmake -DIN=file -DOUT=file.cpp -DNAME=symbol -P embed.cmake
#
# Writes a C++ source that holds the bytes of IN as
#   extern const unsigned char NAME[]; extern const unsigned NAME_size;
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN} at build time; do not edit.\n"
  "extern const unsigned char ${NAME}[];\nextern const unsigned ${NAME}_size;\n"
  "const unsigned char ${NAME}[] = {\n    ${bytes}\n};\nconst unsigned ${NAME}_size = ${size};\n")
