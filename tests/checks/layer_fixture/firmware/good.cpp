// What code above the seam may include.
#include <cstdint>
#include <string>

#include "fw.h"
#include "platform/dos.h"
#include "platform/platform.h"
#include "serial/xfer.h"
