#include "tools/generate/noise.h"

// fbm and ridged are inline in noise.h.
