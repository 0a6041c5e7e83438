#include "platform/machine/machine.h"
#include "platform/machine/memory.h"
