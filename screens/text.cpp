// placeholder: replaced by the bitmap text writer
#include "screens/text.h"
char chars[76] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz12345678901234567890 .:";
void prepareCharTable() {}
void drawString(voxel*, const char*, uint32*, int32, int32, uint32, uint32, int32) {}
