// placeholder
#include <gtest/gtest.h>
TEST(InstalledLibraryTest, Placeholder) {}
