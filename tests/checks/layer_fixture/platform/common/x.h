#include "platform/machine/memory.h"
