// placeholder: replaced by cornering and skid
#include "race/race.h"
int32 calcCar(bool, long) { return 0; }
