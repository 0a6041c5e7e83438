// A program that breaks every rule above the seam.
#include <string>
#include "platform/dos.h"

#include "platform/machine/machine.h"
#include <unistd.h>
#include "../../platform/card/lcd.h"
#include "platform/host/host_main.h"
#include "firmware/fw.h"
#include "tests/support/kit_test.h"
#include <cstdio>
#include <iostream>
