// Included into every test source. Each test process gets a scratch folder
// of its own (ctest runs tests in parallel processes), and its settings file
// lives there, never in the user's real configuration folder; so do the
// records ($XDG_DATA_HOME).
#pragma once
const char* ravoltTestTmp();
