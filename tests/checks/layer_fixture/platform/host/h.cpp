#include "firmware/fw.h"
#include <termios.h>
