// placeholder: sounds come next
#include "tools/generate/content.h"
std::vector<uint8_t> makeMusic() { return {}; }
std::vector<uint8_t> makeScreech() { return {}; }
