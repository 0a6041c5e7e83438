#!/bin/sh
# The kit's headers comment in plain line comments; doxygen reads them through this filter:
# "// text" on lines of its own documents what follows, "decl;  // text" the declaration before.
exec sed -e 's|^\([[:space:]]*\)// |\1/// |' -e 's|^\([[:space:]]*\)//$|\1///|' \
         -e 's|\([;,{]\)\([[:space:]]\{1,\}\)// |\1\2///< |' "$1"
