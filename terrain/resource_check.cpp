// placeholder: replaced by the resource file check
#include "terrain/resource_check.h"
bool checkResourceFile(const char*, std::string* error) { if (error) *error = "not checked"; return false; }
