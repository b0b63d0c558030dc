// media0.so as a file: what it exports, and the driver accepting it as its link module.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "export_names.h"
#include "exported_symbols.h"
#include "media_fixture.h"

namespace {

TEST(MediaModuleTest, ExportsTheSixLinkFunctionsAndTheDiagnosticRecordOnly) {
    const std::set<std::string> expected(std::begin(export_name::kLinkExported),
                                         std::end(export_name::kLinkExported));
    EXPECT_EQ(expected.size(), 7u);
    EXPECT_EQ(ExportedSymbols(MEDIA_LIBRARY), expected);
}

TEST(MediaModuleTest, TheDriverAcceptsTheBuiltModuleAsDigitZero) {
    StationFolder folder;
    folder.CopyIn(MEDIA_LIBRARY, "media0.so");
    const auto driverPath = folder.CopyIn(DRIVER_LIBRARY, "drevan.so");
    folder.WriteStations({Station(3, kFamilySlc)});
    SharedLibrary driver(driverPath);
    auto* openDriver = driver.Bind<decltype(Open_yyy)>(export_name::kOpenYyy);
    int digit = -1;
    char identity[64] = {};
    int sizeA = 0;
    int sizeB = 0;
    int sizeC = 0;
    EXPECT_EQ(openDriver(digit, identity, sizeA, sizeB, sizeC), 0);
    EXPECT_EQ(digit, 0);
}

TEST_F(MediaLineTest, StartAndStopDoNothingAndNoReplyIsHeldAtLoad) {
    ASSERT_EQ(OpenStations(StandardStations()), 0);
    EXPECT_EQ(media->Start(), 0);
    EXPECT_EQ(media->Stop(), 0);
    const Handout handout = media->Read();
    EXPECT_EQ(handout.result, -1);
    EXPECT_EQ(handout.count, 0);
}

}  // namespace
