// Child CHDs, read through their parents: `chdman createcd -op` makes a child
// of a patched copy of the fixture disc, which must read as that copy, in
// hunks of the parent's size and in smaller ones. Deeper chains are the child
// again under other SHA-1s, each naming the next as its parent, so that every
// one of them is read through. Then the chains that cannot be read: a parent
// missing or of another SHA-1, a loop, a chain too deep, a parent of another
// medium or damaged.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

#include "image/chd.h"
#include "tests/image/chd_fixture.h"

namespace {

using namespace image_test;

using ChdSha1 = std::array<unsigned char, 20>;

const RawFormat mode1{DataMode::mode1, false};

const Bytes& plain_iso() {
    return fixture_iso("--norock");
}

// The ISO with the bytes of one sample file changed, as a patch does.
const Bytes& patched_iso() {
    static const Bytes iso = [] {
        Bytes patched = plain_iso();
        const FixtureFile& file = fixture_files().back();
        const std::optional<std::size_t> at = find_bytes(patched, file.content);
        if (!at) {
            throw std::runtime_error("no " + file.path + " in the fixture ISO");
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(file.content.size(), 5000); ++i) {
            patched[*at + i] ^= 0x5a;
        }
        return patched;
    }();
    return iso;
}

const Bytes& parent_chd() {
    static const Bytes chd =
        chdman_createcd({{"MODE1/2352", raw_track(plain_iso(), mode1), 0}}, "");
    return chd;
}
const Bytes& child_chd(const std::string& options) {
    static std::map<std::string, Bytes> made;
    auto known = made.find(options);
    if (known == made.end()) {
        known = made.emplace(options,
                             chdman_createcd({{"MODE1/2352", raw_track(patched_iso(), mode1), 0}},
                                             options, &parent_chd()))
                    .first;
    }
    return known->second;
}

ChdSha1 sha1_at(const Bytes& chd, std::size_t offset) {
    ChdSha1 sha1;
    std::copy_n(chd.begin() + offset, sha1.size(), sha1.begin());
    return sha1;
}
void put_sha1(Bytes& chd, std::size_t offset, const ChdSha1& sha1) {
    std::copy(sha1.begin(), sha1.end(), chd.begin() + offset);
}
constexpr std::size_t own_sha1 = 84;
constexpr std::size_t parent_sha1 = 104;

std::string hex_of(const ChdSha1& sha1) {
    std::string hex;
    char digits[3];
    for (const unsigned char byte : sha1) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return hex;
}

// CHD files beside the child, held in memory.
class Folder final : public ChdNeighbours {
  public:
    void put(const std::string& name, Bytes bytes) { files_[name].bytes = std::move(bytes); }
    std::vector<std::string> chd_names() override {
        std::vector<std::string> names;
        for (const auto& [name, file] : files_) {
            names.push_back(name);
        }
        return names;
    }
    ReaderPointer open_chd_named(const std::string& name) override {
        ++opened;
        return owned_reader_of(files_.at(name));
    }
    std::string chd_folder() override { return "the folder"; }
    MemoryFile& file(const std::string& name) { return files_.at(name); }
    std::size_t opened = 0;

  private:
    std::map<std::string, MemoryFile> files_;
};

// The child and `depth - 1` parents: the child's copies under SHA-1s of their
// own, each the parent of the one before, then chdman's parent.
void put_chain(Folder& folder, std::size_t depth) {
    const Bytes& child = child_chd("");
    ChdSha1 next = sha1_at(parent_chd(), own_sha1);
    folder.put("parent.chd", parent_chd());
    for (std::size_t level = depth - 1; level-- > 0;) {
        Bytes copy = child;
        if (level > 0) {
            ChdSha1 own{};
            own[0] = static_cast<unsigned char>(level);
            put_sha1(copy, own_sha1, own);
        }
        put_sha1(copy, parent_sha1, next);
        next = sha1_at(copy, own_sha1);
        folder.put("level" + std::to_string(level) + ".chd", copy);
    }
}

void expect_patched_disc(ChdDisc& disc) {
    const ImageReader sectors = chd_data_track(disc);
    ASSERT_EQ(sectors.size, patched_iso().size());
    Bytes whole(sectors.size);
    const ImageRead read = sectors.read_at(sectors.context, 0, whole.data(), whole.size());
    EXPECT_FALSE(read.failed);
    const auto differ = std::mismatch(whole.begin(), whole.end(), patched_iso().begin());
    EXPECT_EQ(differ.first, whole.end())
        << "first difference at byte " << differ.first - whole.begin();
}

// chdman's children of hunks of another size than their parent's fail its own
// verify, and are not tried.
TEST(ChdChild, ReadsAsThePatchedDiscThroughItsParent) {
    for (const std::string options : {"", "-c cdzl"}) {
        SCOPED_TRACE("child made with " + options);
        const Bytes& child = child_chd(options);
        const std::string info = chdman_info(child);
        ASSERT_NE(info.find("Copy from parent"), std::string::npos) << info;
        EXPECT_TRUE(sha1_at(child, parent_sha1) == sha1_at(parent_chd(), own_sha1));
        Folder folder;
        folder.put("parent.chd", parent_chd());
        folder.put("child.chd", child);
        MemoryFile file{child};
        const ChdOpened opened = open_chd(reader_of(file), {}, &folder);
        ASSERT_EQ(opened.problem, ChdProblem::none);
        EXPECT_EQ(chd_layout(*opened.disc).chain, 2u);
        const std::size_t reads = folder.file("parent.chd").reads;
        expect_patched_disc(*opened.disc);
        EXPECT_GT(folder.file("parent.chd").reads, reads);
    }
}

TEST(ChdChild, ChainsUpToEightDeepReadThroughEveryOne) {
    for (const std::size_t depth : {3u, 8u}) {
        SCOPED_TRACE(depth);
        Folder folder;
        put_chain(folder, depth);
        MemoryFile& top = folder.file("level0.chd");
        const ChdOpened opened = open_chd(reader_of(top), {}, &folder);
        ASSERT_EQ(opened.problem, ChdProblem::none);
        EXPECT_EQ(chd_layout(*opened.disc).chain, depth);
        // The copies between hold references alone, read with their maps: the
        // bytes come from the last.
        const std::size_t reads = folder.file("parent.chd").reads;
        expect_patched_disc(*opened.disc);
        EXPECT_GT(folder.file("parent.chd").reads, reads);
    }
}

struct ChainDamage {
    std::string name;
    std::function<void(Folder&)> make;  // puts level0.chd, the one opened, and what lies beside
    ChdProblem problem;
};

ChdSha1 changed(ChdSha1 sha1) {
    sha1[19] ^= 1;
    return sha1;
}

const std::vector<ChainDamage> chain_damages = {
    {"missing_parent", [](Folder& f) { f.put("level0.chd", child_chd("")); },
     ChdProblem::parent_missing},
    {"parent_of_another_sha1",
     [](Folder& f) {
         Bytes child = child_chd("");
         put_sha1(child, parent_sha1, changed(sha1_at(child, parent_sha1)));
         f.put("level0.chd", child);
         f.put("parent.chd", parent_chd());
     },
     ChdProblem::parent_missing},
    {"parent_whose_parent_is_the_child",
     [](Folder& f) {
         Bytes parent = parent_chd();
         put_sha1(parent, parent_sha1, sha1_at(child_chd(""), own_sha1));
         f.put("level0.chd", child_chd(""));
         f.put("parent.chd", parent);
     },
     ChdProblem::parent_chain_damaged},
    // A file that names its own SHA-1 as its parent's is no parent.
    {"its_own_parent",
     [](Folder& f) {
         Bytes child = child_chd("");
         put_sha1(child, parent_sha1, sha1_at(child, own_sha1));
         f.put("level0.chd", child);
     },
     ChdProblem::parent_missing},
    {"chain_of_nine", [](Folder& f) { put_chain(f, 9); }, ChdProblem::parent_chain_damaged},
    {"parent_of_a_dvd",
     [](Folder& f) {
         Bytes dvd = chdman_createdvd(plain_iso(), "lzma");
         put_sha1(dvd, own_sha1, sha1_at(child_chd(""), parent_sha1));
         f.put("level0.chd", child_chd(""));
         f.put("dvd.chd", dvd);
     },
     ChdProblem::parent_chain_damaged},
    {"parent_cut_short",
     [](Folder& f) {
         const Bytes& parent = parent_chd();
         f.put("level0.chd", child_chd(""));
         f.put("parent.chd", Bytes(parent.begin(), parent.begin() + parent.size() / 2));
     },
     ChdProblem::parent_chain_damaged},
};

class ChdChainDamage : public testing::TestWithParam<ChainDamage> {};

TEST_P(ChdChainDamage, IsRefusedAndNamesWhatIsMissing) {
    Folder folder;
    GetParam().make(folder);
    MemoryFile& top = folder.file("level0.chd");
    const ChdOpened opened = open_chd(reader_of(top), {}, &folder);
    EXPECT_EQ(opened.problem, GetParam().problem);
    EXPECT_FALSE(opened.disc);
    if (opened.problem == ChdProblem::parent_missing) {
        EXPECT_EQ(opened.missing_parent, hex_of(sha1_at(top.bytes, parent_sha1)));
        EXPECT_EQ(opened.folder, "the folder");
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, ChdChainDamage, testing::ValuesIn(chain_damages),
                         row_name<ChainDamage>);

// Without a host to look in, a child's parent is missing.
TEST(ChdChild, WithoutNeighboursItsParentIsMissing) {
    MemoryFile file{child_chd("")};
    const ChdOpened opened = open_chd(reader_of(file), {});
    EXPECT_EQ(opened.problem, ChdProblem::parent_missing);
    EXPECT_EQ(opened.missing_parent, hex_of(sha1_at(file.bytes, parent_sha1)));
}

// A damaged hunk of the parent fails the read of the child's hunk that takes
// it, and the child's own hunks still read.
TEST(ChdChild, ADamagedHunkOfTheParentFailsTheChildsHunkThatCopiesIt) {
    Folder folder;
    Bytes parent = parent_chd();
    const std::size_t map = static_cast<std::size_t>(be_at(parent, 40, 8));
    const std::size_t first = static_cast<std::size_t>(be_at(parent, map + 4, 6));
    parent.at(first + 40) ^= 0x10;  // in hunk 0, which the child copies
    folder.put("parent.chd", parent);
    MemoryFile file{child_chd("")};
    const ChdOpened opened = open_chd(reader_of(file), {}, &folder);
    ASSERT_EQ(opened.problem, ChdProblem::none);
    const ImageReader sectors = chd_data_track(*opened.disc);
    Bytes bytes(2048);
    const ImageRead read = sectors.read_at(sectors.context, 0, bytes.data(), bytes.size());
    EXPECT_TRUE(read.failed);
    EXPECT_TRUE(read.fault.kind == ImageFaultKind::chd_hunk_undecodable ||
                read.fault.kind == ImageFaultKind::chd_hunk_bad_crc)
        << static_cast<int>(read.fault.kind);
    EXPECT_EQ(read.fault.hunk, 0u);
}

}  // namespace
