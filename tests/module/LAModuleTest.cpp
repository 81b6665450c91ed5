// The library's entry answers the version of the build it came from.
#include <gtest/gtest.h>

#include <string>

#include "LAModule.h"

namespace {

TEST(LAModule, VersionIsTheProjectVersion) {
  EXPECT_EQ(std::string(quillmarkVersion()), QUILLMARK_PROJECT_VERSION);
  EXPECT_EQ(std::string(QUILLMARK_VERSION), QUILLMARK_PROJECT_VERSION);
  EXPECT_EQ(std::to_string(QUILLMARK_VERSION_MAJOR) + "." + std::to_string(QUILLMARK_VERSION_MINOR) + "." +
                std::to_string(QUILLMARK_VERSION_PATCH),
            QUILLMARK_PROJECT_VERSION);
}

}  // namespace
