#include <gtest/gtest.h>
#include "Vantrel.h"
TEST(Tmp, X) { SUCCEED(); }
