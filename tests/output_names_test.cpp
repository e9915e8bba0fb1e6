// The temporary names of unnamed output files, and whose they are.
#include "platform/output_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The process number and the file's name go between ".vxtract-" and ".tmp", and the folder part
// stays in front unchanged. The second argument lists the characters that can end a folder.
TEST(OutputNames, TemporaryNameBesideThePathTellsItsProcess) {
    EXPECT_EQ(temporary_path("oze_017.wav", "/", 4321), ".vxtract-4321-oze_017.wav.tmp");
    EXPECT_EQ(temporary_path("/out/oze_017.wav", "/", 7), "/out/.vxtract-7-oze_017.wav.tmp");
    EXPECT_EQ(temporary_path("C:\\out\\oze_017.wav", "\\/", 7),
              "C:\\out\\.vxtract-7-oze_017.wav.tmp");
    EXPECT_EQ(output_folder("oze_017.wav", "/"), ".");
    // A file directly under the root has "/" as its folder, since dropping that last separator
    // would leave no folder at all.
    EXPECT_EQ(output_folder("/oze_017.wav", "/"), "/");
    EXPECT_EQ(output_folder("/out/oze_017.wav", "/"), "/out");
    // With both separators given, the last one of either kind ends the folder, here the "/" after
    // "C:\out".
    EXPECT_EQ(output_folder("C:\\out/oze_017.wav", "\\/"), "C:\\out");
}

TEST(OutputNames, OnlyATemporaryNameHasAnOwner) {
    struct Case {
        const char* name;
        std::optional<unsigned long> owner;
    };
    // The number must fit 32 bits: 4294967295 is taken, one more is refused. Only the first hyphen
    // after it ends it, so "a-b" is still a name.
    const Case cases[] = {
        {".vxtract-4321-oze_017.wav.tmp", 4321},
        {".vxtract-4294967295-a.tmp", 4294967295UL},
        {".vxtract-1-a-b.tmp", 1},
        // A name made some other way is left alone.
        {".vxtract-4294967296-a.tmp", std::nullopt},
        {".vxtract-12345678901-a.tmp", std::nullopt},
        {".vxtract--a.tmp", std::nullopt},
        {".vxtract-12-.tmp", std::nullopt},
        {".vxtract-12.tmp", std::nullopt},
        {".vxtract-x12-a.tmp", std::nullopt},
        {".vxtract-12-oze_017.wav", std::nullopt},
        {"vxtract-12-oze_017.wav.tmp", std::nullopt},
        {"oze_017.wav", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(temporary_name_owner(c.name), c.owner);
    }
}

}  // namespace
