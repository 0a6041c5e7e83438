#include "platform/machine/machine.h"
