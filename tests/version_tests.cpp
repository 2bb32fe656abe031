// The header, the build and the changelog name one version: a release whose header lags behind
// its library lets callers compile against promises the library does not keep.
#include <gtest/gtest.h>
#include <vireo.h>

#include <fstream>
#include <string>

namespace {

TEST(Version, HeaderNamesTheProjectVersion) {
    EXPECT_EQ(VIREO_VERSION_MAJOR, VIREO_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(VIREO_VERSION_MINOR, VIREO_PROJECT_VERSION_MINOR);
    EXPECT_EQ(VIREO_VERSION_PATCH, VIREO_PROJECT_VERSION_PATCH);
    EXPECT_STREQ(VIREO_VERSION_STRING, VIREO_PROJECT_VERSION);
    EXPECT_EQ(VIREO_VERSION_NUMBER, VIREO_PROJECT_VERSION_MAJOR * 10000 +
                                        VIREO_PROJECT_VERSION_MINOR * 100 +
                                        VIREO_PROJECT_VERSION_PATCH);
}

TEST(Version, ChangelogBeginsWithThisRelease) {
    std::ifstream changelog(VIREO_CHANGELOG);
    ASSERT_TRUE(changelog) << VIREO_CHANGELOG;
    std::string line;
    while (std::getline(changelog, line) && line.rfind("## ", 0) != 0) {
    }
    EXPECT_EQ(line.rfind(std::string("## ") + VIREO_VERSION_STRING + " - ", 0), 0u)
        << "first release heading: " << line;
}

}  // namespace
