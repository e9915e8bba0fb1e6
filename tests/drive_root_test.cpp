// The drive variable's value as users write it, read into the root it names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "disc/disc.h"

namespace {

// HOME as the case needs it, and as it was again afterwards.
class DriveRoot : public testing::Test {
  protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) {
            saved_home = home;
        }
    }
    void TearDown() override {
        if (saved_home) {
            setenv("HOME", saved_home->c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    std::optional<std::string> saved_home;
};

TEST_F(DriveRoot, QuotesGoAndAHomeFolderComesFirst) {
    struct Case {
        const char* value;
        const char* home;  // none: HOME is not set
        const char* root;
    };
    const Case cases[] = {
        {"/srv/game.chd", "/home/ann", "/srv/game.chd"},
        // cmd's set keeps the quotes, and "Copy as path" adds them.
        {"\"C:\\ゲーム\\game.chd\"", "/home/ann", "C:\\ゲーム\\game.chd"},
        {"\"/srv/a b/game.cue\"", "/home/ann", "/srv/a b/game.cue"},
        {"~", "/home/ann", "/home/ann"},
        {"~/ゲーム/game.iso", "/home/ann", "/home/ann/ゲーム/game.iso"},
        {"~\\game.iso", "C:\\Users\\ann", "C:\\Users\\ann\\game.iso"},
        {"\"~/game.iso\"", "/home/ann", "/home/ann/game.iso"},
        // Only a ~ of its own is the home folder.
        {"~bob/game.iso", "/home/ann", "~bob/game.iso"},
        {"/srv/~/game.iso", "/home/ann", "/srv/~/game.iso"},
        {"~/game.iso", nullptr, "~/game.iso"},
        {"~/game.iso", "", "~/game.iso"},
        // Quotes on one side only, or a quote alone, are part of the name.
        {"\"/srv/game.chd", "/home/ann", "\"/srv/game.chd"},
        {"\"", "/home/ann", "\""},
        {"\"\"", "/home/ann", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.home != nullptr) {
            setenv("HOME", c.home, 1);
        } else {
            unsetenv("HOME");
        }
        EXPECT_EQ(drive_root_of(c.value), c.root);
    }
}

}  // namespace
