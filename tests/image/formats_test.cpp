// The table of formats as a drive opens its root: each kind of root through
// its row, a data file named by a sheet or descriptor through the same table
// (a CHD among them), the problems that name the data file, and the faults
// that a read through the stack gives as values.
#include "image/formats.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/descriptor_files.h"
#include "tests/image/chd_fixture.h"

namespace {

using namespace image_test;

const RawFormat mode1{DataMode::mode1, false};

// A file of the host, shared with the test, which may make it fail: at
// fail_at, or from `fail_from` on, with the host's reason `error`.
struct SharedFile {
    MemoryFile file;
    std::uint64_t fail_from = UINT64_MAX;
};
class MemoryReader final : public OwnedReader {
  public:
    explicit MemoryReader(std::shared_ptr<SharedFile> file) : file_(std::move(file)) {}
    ImageRead read_at(std::uint64_t offset, unsigned char* buffer, std::size_t size) override {
        if (offset + size > file_->fail_from) {
            return {0, true, {ImageFaultKind::unreadable, file_->file.error}};
        }
        const ImageReader reader = reader_of(file_->file);
        return reader.read_at(reader.context, offset, buffer, size);
    }
    std::uint64_t size() const override { return file_->file.bytes.size(); }

  private:
    std::shared_ptr<SharedFile> file_;
};

// The root's folder: its files by name.
class MemoryFolder final : public ImageHost {
  public:
    std::map<std::string, std::shared_ptr<SharedFile>> files;
    void add(const std::string& name, Bytes bytes) {
        files[name] = std::make_shared<SharedFile>(SharedFile{MemoryFile{std::move(bytes)}});
    }
    DataFileOpened open_data_file(std::string_view written) override {
        const auto found = files.find(std::string(written));
        if (found == files.end()) {
            return {DataFileRefusal::missing, nullptr, std::string(written), {}};
        }
        return {DataFileRefusal::none, std::make_unique<MemoryReader>(found->second),
                std::string(written), found->first};
    }
    // Its CHD files, a child's parents among them.
    std::vector<std::string> chd_names() override {
        std::vector<std::string> names;
        for (const auto& [name, file] : files) {
            if (name.size() > 4 && name.substr(name.size() - 4) == ".chd") {
                names.push_back(name);
            }
        }
        return names;
    }
    ReaderPointer open_chd_named(const std::string& name) override {
        return std::make_unique<MemoryReader>(files.at(name));
    }
    std::string chd_folder() override { return "memory"; }
    OpenedImage open(const std::string& root, const ReaderOptions& options = {}) {
        return open_image(std::make_unique<MemoryReader>(files.at(root)), root, *this, options);
    }
};

std::string sheet_of(const std::string& data_file, const std::string& mode) {
    return "FILE \"" + data_file + "\" BINARY\n  TRACK 01 " + mode + "\n    INDEX 01 00:00:00\n";
}

const Bytes& mode1_chd() {
    static const Bytes chd =
        chdman_createcd({{"MODE1/2352", raw_track(fixture_iso("--norock"), mode1), 0}}, "");
    return chd;
}
// A child of that CHD, of the same disc: every hunk its parent's, and its
// SHA-1 the parent's.
const Bytes& child_chd() {
    static const Bytes chd = chdman_createcd(
        {{"MODE1/2352", raw_track(fixture_iso("--norock"), mode1), 0}}, "", &mode1_chd());
    return chd;
}
// What a missing parent's problem names: its SHA-1 and the folder.
std::string missing_parent_of(const Bytes& child) {
    std::string sha1;
    for (std::size_t i = 104; i < 124; ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", child[i]);
        sha1 += digits;
    }
    return sha1 + "\nmemory";
}

void expect_fixture_files(const ImageStack& stack) {
    for (const FixtureFile& file : fixture_files()) {
        const std::optional<Extent> extent = find_file(stack.volume, path_names(file.path));
        ASSERT_TRUE(extent) << file.path;
        const WholeRead read = read_whole(stack.volume, *extent, 51200);
        EXPECT_FALSE(read.failed) << file.path;
        EXPECT_TRUE(read.bytes == file.content) << file.path;
    }
}

struct RootCase {
    const char* name;
    std::map<std::string, Bytes> files;  // the root is "root"
    std::string data_file;               // the stack names, or where opening fails the detail
    ImageProblem problem;
};

TEST(ImageFormats, EachRootOpensThroughItsRowOrSaysWhy) {
    const Bytes raw = raw_track(fixture_iso("--norock"), mode1);
    const std::uint32_t sectors = static_cast<std::uint32_t>(raw.size() / 2352);
    const RootCase cases[] = {
        {"ISO", {{"root", fixture_iso("--norock")}}, "", ImageProblem::none},
        {"CHD", {{"root", mode1_chd()}}, "", ImageProblem::none},
        {"sheet of a raw track",
         {{"root", bytes_of(sheet_of("Game.bin", "MODE1/2352"))}, {"Game.bin", raw}},
         "Game.bin",
         ImageProblem::none},
        // The CHD is opened as one, whatever mode the sheet gives.
        {"sheet of a CHD",
         {{"root", bytes_of(sheet_of("Game.chd", "MODE1/2048"))}, {"Game.chd", mode1_chd()}},
         "Game.chd",
         ImageProblem::none},
        {"CloneCD descriptor",
         {{"root.ccd", {}},
          {"root", bytes_of(test::clonecd_descriptor(1, sectors))},
          {"root.img", raw}},
         "root.img",
         ImageProblem::none},
        {"sheet without its data file",
         {{"root", bytes_of(sheet_of("Game.bin", "MODE1/2352"))}},
         "Game.bin",
         ImageProblem::sheet_data_missing},
        {"sheet of a damaged CHD",
         {{"root", bytes_of(sheet_of("Game.chd", "MODE1/2048"))},
          {"Game.chd", Bytes(mode1_chd().begin(), mode1_chd().begin() + 200)}},
         "Game.chd",
         ImageProblem::sheet_data_no_volume},
        {"descriptor without its data file",
         {{"root", bytes_of(test::alcohol_descriptor(0xAA, 2352, 0, sectors))}},
         "root.mdf",
         ImageProblem::descriptor_data_missing},
        {"CHD of a newer version",
         {{"root",
           [] {
               Bytes b = mode1_chd();
               b[15] = 6;
               return b;
           }()}},
         "",
         ImageProblem::chd_newer_version},
        {"text", {{"root", bytes_of("only a few words\n")}}, "", ImageProblem::not_a_disc},
        {"Alcohol descriptor naming its data file",
         {{"root", bytes_of(test::alcohol_descriptor(0xAA, 2352, 0, sectors, "Track Data.mdf"))},
          {"Track Data.mdf", raw}},
         "Track Data.mdf",
         ImageProblem::none},
        {"child CHD beside its parent",
         {{"root", child_chd()}, {"Parent.chd", mode1_chd()}},
         "",
         ImageProblem::none},
        {"child CHD without its parent",
         {{"root", child_chd()},
          {"Other.chd", chdman_createcd({{"MODE1/2048", fixture_iso("-J"), 0}}, "")}},
         missing_parent_of(child_chd()),
         ImageProblem::chd_parent_missing},
        // The step that helps is the same as for the child itself.
        {"sheet of a child CHD without its parent",
         {{"root", bytes_of(sheet_of("Game.chd", "MODE1/2048"))}, {"Game.chd", child_chd()}},
         missing_parent_of(child_chd()),
         ImageProblem::chd_parent_missing},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryFolder folder;
        for (const auto& [name, bytes] : c.files) {
            folder.add(name, bytes);
        }
        OpenedImage opened = folder.open("root");
        EXPECT_EQ(opened.problem, c.problem);
        if (c.problem == ImageProblem::none) {
            EXPECT_EQ(opened.stack.data_file, c.data_file);
            expect_fixture_files(opened.stack);
        } else {
            EXPECT_EQ(opened.detail, c.data_file);
            EXPECT_FALSE(opened.stack.reader);
        }
    }
}

// A read error of the data file comes up the stack as a value: the host's
// reason, and the sector of that file, counted from its start; inside a CHD,
// the hunk.
TEST(ImageFormats, AFailedReadSaysWhereAndWhyThroughTheStack) {
    const Bytes raw = raw_track(fixture_iso("--norock"), mode1);
    const FixtureFile& big = fixture_file("END_PCM/0001.MUS");
    for (const char* data : {"Game.bin", "Game.chd"}) {
        SCOPED_TRACE(data);
        const bool chd = std::string(data) == "Game.chd";
        MemoryFolder folder;
        folder.add("root", bytes_of(sheet_of(data, "MODE1/2352")));
        folder.add(data, chd ? mode1_chd() : raw);
        // Without workers, no hunk is decoded ahead of the reads.
        ReaderOptions options;
        options.no_threads = true;
        OpenedImage opened = folder.open("root", options);
        ASSERT_EQ(opened.problem, ImageProblem::none);
        const std::optional<Extent> extent = find_file(opened.stack.volume, path_names(big.path));
        ASSERT_TRUE(extent);
        // The tenth sector of the file fails, in its header; every hunk not
        // yet decoded fails.
        const std::uint64_t failing = extent->sector + 10;
        SharedFile& file = *folder.files.at(data);
        file.file.error = EACCES;
        if (chd) {
            file.fail_from = 0;
        } else {
            file.file.fail_at = failing * 2352 + 10;
        }
        Bytes bytes(extent->size);
        const ImageRead read =
            read_extent(opened.stack.volume, *extent, 0, bytes.data(), bytes.size());
        ASSERT_TRUE(read.failed);
        EXPECT_EQ(read.fault.error, EACCES);
        if (chd) {
            EXPECT_EQ(read.fault.kind, ImageFaultKind::chd_hunk_unreadable);
            EXPECT_EQ(read.fault.frame, extent->sector + read.bytes / 2048);
        } else {
            EXPECT_EQ(read.fault.kind, ImageFaultKind::unreadable);
            EXPECT_EQ(read.fault.sector, failing);
            EXPECT_EQ(read.bytes, 10u * 2048);
        }
    }
}

}  // namespace
