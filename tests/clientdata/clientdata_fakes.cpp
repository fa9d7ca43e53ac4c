#include "clientdata_fakes.h"

ZORTimeSpecVO TestClock::testNow;
