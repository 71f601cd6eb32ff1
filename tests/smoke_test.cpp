/*
 * Fails when _trackData stops being the 56 bytes of a file record.
 */
#include <gtest/gtest.h>
#include "terrain/voxel.h"
TEST(Layout, TrackRecordMatchesFile) { EXPECT_EQ(sizeof(_trackData), 56u); }
