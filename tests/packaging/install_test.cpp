// The install rules as a new user meets them: `cmake --install` into a prefix,
// or with DESTDIR, puts exactly the user's files in place, and the installed
// script runs the installed program; the manual pages render without a
// warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace {

namespace fs = std::filesystem;
using test::RunResult;

const std::vector<std::string> user_files = {
    "bin/vxtract",
    "bin/vxtract-whole-disc",
    "share/doc/vxtract/changelog",
    "share/doc/vxtract/copyright",
    "share/lintian/overrides/vxtract",
    "share/man/man1/vxtract-whole-disc.1",
    "share/man/man1/vxtract.1",
};

// Every file below the folder, as relative paths, sorted.
std::vector<std::string> files_below(const fs::path& folder) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

RunResult install(const std::vector<std::string>& arguments, const test::Environment& environment,
                  const fs::path& folder) {
    std::vector<std::string> command = {"--install", BUILD_DIR};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return test::run_program(CMAKE_COMMAND, command, "", folder, environment);
}

TEST(Install, PutsExactlyTheUserFilesInPlace) {
    test::TempDir work;
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        test::Environment environment;
        fs::path root;      // where the install puts its tree
        std::string below;  // the prefix within that tree
        fs::path named;     // what the manifest's paths start with
    };
    fs::path prefix = work.path / "prefix";
    fs::path staging = work.path / "staging";
    const Case cases[] = {
        {"prefix", {"--prefix", prefix.string()}, {}, prefix, "", prefix},
        {"DESTDIR", {"--prefix", "/usr"}, {{"DESTDIR", staging.string()}}, staging, "usr/", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result = install(c.arguments, c.environment, work.path);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<std::string> expected;
        for (const std::string& file : user_files) {
            expected.push_back(c.below + file);
        }
        EXPECT_EQ(files_below(c.root), expected);

        // The manifest names what every install rule put down, those of
        // libraries pulled into the build included.
        std::vector<std::string> manifest;
        std::istringstream lines(test::read_file(fs::path(BUILD_DIR) / "install_manifest.txt"));
        for (std::string line; std::getline(lines, line);) {
            manifest.push_back(fs::relative(line, c.named).string());
        }
        std::sort(manifest.begin(), manifest.end());
        EXPECT_EQ(manifest, expected);

        for (const char* program : {"bin/vxtract", "bin/vxtract-whole-disc"}) {
            EXPECT_EQ(fs::status(c.root / c.below / program).permissions(),
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec)
                << program;
        }
        EXPECT_EQ(test::read_file(c.root / c.below / "share/man/man1/vxtract.1"),
                  test::read_file(fs::path(SOURCE_DIR) / "docs/vxtract.1"));
        // vxtract's licence in Debian's machine-readable form: its text
        // indented by a blank, an empty line as " .".
        const std::string copyright =
            test::read_file(c.root / c.below / "share/doc/vxtract/copyright");
        const std::string head =
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: vxtract\n\nFiles: *\nCopyright: 2026 the vxtract authors\n"
            "License: Expat\n";
        ASSERT_EQ(copyright.substr(0, head.size()), head);
        std::string body;
        std::istringstream copyright_lines(copyright.substr(head.size()));
        for (std::string line; std::getline(copyright_lines, line);) {
            body += (line == " ." ? "" : line.substr(1)) + "\n";
        }
        const std::string licence = test::read_file(fs::path(SOURCE_DIR) / "LICENSE");
        EXPECT_EQ(body, licence.substr(licence.find("Permission")));
    }
}

// With no vxtract on PATH, the installed vxtract-whole-disc can only run the
// installed program beside it.
TEST(Install, InstalledWholeDiscRunsTheInstalledProgram) {
    test::TempDir work;
    RunResult installed = install({"--prefix", (work.path / "prefix").string()}, {}, work.path);
    ASSERT_EQ(installed.status, 0) << installed.err;
    fs::path output = work.path / "voices";
    RunResult result = test::run_program(
        work.path / "prefix/bin/vxtract-whole-disc", {"q", output.string()}, "", work.path,
        {{"PATH", "/usr/bin:/bin"}, {"VXTRACT_DRIVE_Q", DEMO_DISC}, {"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("\n23 runs, 1619 WAVE files in " + output.string() +
                              "; every run ended normally ("),
              std::string::npos)
        << result.out;
}

TEST(ManualPages, RenderWithoutWarnings) {
    if (!fs::exists("/usr/bin/man")) {
        GTEST_SKIP() << "man is not installed";
    }
    for (const char* page : {"vxtract.1", "vxtract-whole-disc.1"}) {
        SCOPED_TRACE(page);
        RunResult result = test::run_program(
            "/usr/bin/man", {"--warnings", "-l", (fs::path(SOURCE_DIR) / "docs" / page).string()},
            "", SOURCE_DIR, {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        for (const char* section :
             {"NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
            EXPECT_NE(result.out.find(std::string("\n") + section + "\n"), std::string::npos)
                << section;
        }
    }
}

}  // namespace
