#include <gtest/gtest.h>
#include "Vantrel.h"
TEST(Tmp, Names) { EXPECT_STREQ(PixelFormatToString(PIXEL_FORMAT_RGB565), "PIXEL_FORMAT_RGB565"); }
