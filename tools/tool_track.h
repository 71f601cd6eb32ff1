// Helpers the data tools share.
#pragma once

// A track number from 1; false when the text is not one.
bool parseTrackArgument(const char* text, int* track);
