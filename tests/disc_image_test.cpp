// The built program with drive Q naming a disc image of every kind that
// image_kinds lists: a run over an image must agree byte for byte with a run
// over the same files in a folder.
#include <gtest/gtest.h>

#include <string>

#include "tests/disc_image_fixture.h"
#include "tests/texts.h"

namespace {

using namespace disc_image;

class DiscImage : public testing::TestWithParam<ImageKind> {};

TEST_P(DiscImage, WholeCategoryAsFromTheFolder) {
    Outcome image = expect_as_from_the_folder("q\n10\n1\n11\n", Tree::whole, GetParam());
    EXPECT_EQ(image.result.out, test::range_dialogue(effect_count));
    EXPECT_EQ(image.result.err, effects_progress(effect_count));
    EXPECT_EQ(image.result.status, 1);
    expect_same_files(image.files, effect_waves(effect_count));
}

TEST_P(DiscImage, BonusVoicesAtTheRootAsFromTheFolder) {
    for (int character : {1, 5, 9}) {
        SCOPED_TRACE(testing::Message() << "character " << character);
        const TreeFile& file = bonus_files[character - 1];
        const std::string name = "omake_" + three_digits(character) + ".wav";
        Outcome image = expect_as_from_the_folder("q\n13\n" + std::to_string(character) + "\n",
                                                  Tree::whole, GetParam());
        EXPECT_EQ(image.result.out,
                  test::drive_prompt + test::category_menu + test::bonus_menu + "? ");
        EXPECT_EQ(image.result.err, test::sample_progress(character, disc_path(file.path), name,
                                                          static_cast<std::int64_t>(file.size)));
        EXPECT_EQ(image.result.status, 1);
        expect_same_files(image.files, {{name, test::wave_bytes(content_of(file))}});
    }
}

// A file the image lacks is not found, as in a folder: the drive itself is
// fine, so the line that follows says where the file was looked for.
TEST_P(DiscImage, FileMissingMidRangeKeepsTheEarlierFiles) {
    const std::string input = "q\n10\n1\n11\n";
    const fs::path root = image_root(Tree::without_one_file, GetParam());
    const fs::path disc = tree_folder(Tree::without_one_file);
    const TreeFile& file = effect_files[missing_number - 1];
    const std::string missing = disc_path(file.path);
    const Outcome image = run_on_root(input, root);
    const Outcome folder = run_on_folder(input, disc);
    const std::pair<const Outcome*, std::string> runs[] = {
        {&image, shown_root(root)}, {&folder, test::under_wine() ? "q:\\" : disc.string()}};
    for (const auto& [run, shown] : runs) {
        EXPECT_EQ(run->result.out,
                  test::range_dialogue(effect_count) + "\nfile not found " + missing + "\n");
        test::expect_explained(
            run->result.err,
            effects_progress(missing_number - 1) + heading(missing_number, missing),
            {std::string(file.path) + " is not in " + shown});
        EXPECT_EQ(run->result.status, 1);
        expect_same_files(run->files, effect_waves(missing_number - 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DiscImage, testing::ValuesIn(image_kinds),
                         [](const testing::TestParamInfo<ImageKind>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
