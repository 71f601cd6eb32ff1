// placeholder: blank pictures and empty sounds until the real art lands
#include "tools/generate/content.h"

Image makeFontStrip() { return Image(1725, 36); }
Image makeSplash() { return Image(640, 480); }
Image makeSetup() { return Image(640, 480); }
Image makeSetupHelp() { return Image(640, 480); }
Image makeCar() { return Image(640, 480); }
Image makeFront(const TrackArt&) { return Image(640, 480); }
Image makeFrontHelp(const TrackArt&) { return Image(640, 480); }
std::vector<uint8_t> makeMusic() { return {}; }
std::vector<uint8_t> makeScreech() { return {}; }
