// Qualifying time of each generated track, in tenths of a second, in the
// order the tracks are played. Tuned from driven laps: a good player beats
// them with effort.
#pragma once
#include <cstdint>

const int32_t QUALIFYING_TENTHS[] = {
    556,  // Greenvale Park
    583,  // Redcliff Lakes
    519,  // Granite Pass
    619,  // Saltspray Cliffs
    741,  // Ochre Canyon
    753,  // Frostpeak Hairpins
};
const int QUALIFYING_COUNT = (int)(sizeof QUALIFYING_TENTHS / sizeof QUALIFYING_TENTHS[0]);
