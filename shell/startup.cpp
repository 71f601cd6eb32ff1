// placeholder: replaced by start-up
#include "shell/startup.h"
int32 processor = 2147;
double fps = 100.0;
int32 windowScale = 1;
std::string dataFolder = ".";
