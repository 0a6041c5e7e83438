#!/bin/sh
# The kit's headers comment in plain line comments; doxygen reads them through this filter:
# "// text" on lines of its own documents what follows, "decl;  // text" the declaration before.
# A header's opening comment documents the header itself (its first line gains \file), and
# "//@{" ... "//@}" around a declaration of several names gives them all the comment above it.
# A "// ---- Section" line of a header is left out.
exec sed -e 's|^[[:space:]]*// ----.*$||' -e '1s|^// \(.*\)$|/// \1 \\file|' \
         -e 's|^\([[:space:]]*\)// |\1/// |' -e 's|^\([[:space:]]*\)//$|\1///|' -e 's|^\([[:space:]]*\)//@\([{}]\)$|\1///@\2|' \
         -e 's|\([;,{]\)\([[:space:]]\{1,\}\)// |\1\2///< |' "$1"
