// What vxtract-whole-disc reads from a run's output, given in pieces as a pipe
// gives it, and the bar it draws.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/whole_disc.h"
#include "tests/texts.h"
#include "whole_disc/runs.h"

namespace {

// Two samples of category 5 and how a run can end after them.
const std::string two_samples =
    test::range_dialogue(101) +
    "\n-- No.1 -- file name = q:\\VX05_PCM\\0511.MUS\ncheckig size .ok.\nsize = 21996 "
    "byte\n\nwriting file oze_001.wav .done.\n"
    "\n-- No.2 -- file name = q:\\VX05_PCM\\0512.MUS\ncheckig size .ok.\nsize = 120000 "
    "byte\n\nwriting file oze_002.wav ....done.\n";

// One run's complete output and what must be read from it. An explanation is the line that follows
// the message, and stays empty where the run gave none.
struct EndCase {
    const char* name;
    std::string output;
    // Counts files whose progress reached "done."; in the full disk case a third file is begun,
    // yet the count is 2.
    std::int32_t files;
    bool normal;
    std::string message;
    std::string explanation;
    bool write_error;
    bool root_unusable;
};

TEST(RunOutput, TellsHowTheRunEnded) {
    // Stops right after the progress dot, without a line end, because the run breaks off there;
    // each case that uses it adds the line end and the message.
    const std::string missing = "\n-- No.3 -- file name = q:\\VX05_PCM\\0513.MUS\ncheckig size .";
    const std::vector<EndCase> cases = {
        {"normal", two_samples, 2, true, "", "", false, false},
        {"a missing file", two_samples + missing + "\nfile not found q:\\VX05_PCM\\0513.MUS\n", 2,
         false, "file not found q:\\VX05_PCM\\0513.MUS", "", false, false},
        {"an unusable root",
         test::range_dialogue(101) + missing +
             "\nfile not found q:\\VX05_PCM\\0511.MUS\ndrive q: /mnt/q does not exist; set "
             "VXTRACT_DRIVE_Q to the disc's folder, image or device\n",
         0, false, "file not found q:\\VX05_PCM\\0511.MUS",
         "drive q: /mnt/q does not exist; set VXTRACT_DRIVE_Q to the disc's folder, image or "
         "device",
         false, true},
        {"a full disk with its explanation",
         two_samples + "\n-- No.3 -- file name = q:\\VX05_PCM\\0513.MUS\ncheckig size .ok.\nsize "
                       "= 4 byte\n\nwriting file oze_003.wav .\nfile write  errror "
                       "oze_003.wav\ncannot write /v/oze_003.wav: No space left on device\n",
         2, false, "file write  errror oze_003.wav",
         "cannot write /v/oze_003.wav: No space left on device", true, false},
        // The range message stands after the prompts, with no line end.
        {"a rejected range", test::range_dialogue(101) + test::range_message, 0, false,
         test::range_message, "", false, false},
        {"Windows' line ends",
         "writing file oze_001.wav .done.\r\n\r\nfile not found q:\\VX05_PCM\\0512.MUS\r\n", 1,
         false, "file not found q:\\VX05_PCM\\0512.MUS", "", false, false},
        {"words of another program", "something else\n\n", 0, false, "something else", "", false,
         false},
        {"nothing", "", 0, false, "no output", "", false, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        // In pieces of 7 bytes, as a pipe may cut them anywhere.
        RunOutput output;
        // "writing file" has 12 characters, so pieces of 7 always cut it, and state must carry
        // over between calls. The last piece may be shorter. Empty output makes no call at all, so
        // run_end then sees an untouched RunOutput and must say "no output".
        for (std::size_t at = 0; at < c.output.size(); at += 7) {
            take_output(output, std::string_view(c.output).substr(at, 7));
        }
        // Asked only after the last piece, since the message may be a line that never ended, as
        // with the rejected range.
        RunEnd end = run_end(output);
        EXPECT_EQ(output.files_written, c.files);
        EXPECT_EQ(end.normal, c.normal);
        EXPECT_EQ(end.message, c.message);
        EXPECT_EQ(end.explanation, c.explanation);
        EXPECT_EQ(end.write_error, c.write_error);
        EXPECT_EQ(end.root_unusable, c.root_unusable);
    }
}

TEST(RunOutput, NamesTheFileInHandAndKeepsLittle) {
    RunOutput output;
    take_output(output, "writing file oze_0");
    // A name cut by the pipe must not show up as the shorter "oze_0"; it appears once the rest has
    // come.
    EXPECT_EQ(output.current_file, "");
    take_output(output, "17.wav ..");
    EXPECT_EQ(output.current_file, "oze_017.wav");
    // A run that writes without end keeps a bounded tail of it.
    for (int i = 0; i < 1000; ++i) {
        take_output(output, std::string(10000, 'x') + "\n");
    }
    // A million bytes without a line end strain the unfinished line, as the loop before strained
    // the finished ones. About 11 million bytes have gone in by now, and both stores are added up
    // against a limit of 100000.
    take_output(output, std::string(1000000, 'y'));
    std::size_t kept = output.line.size();
    for (const std::string& line : output.last_lines) {
        kept += line.size();
    }
    EXPECT_LT(kept, 100000U);
    // The unfinished line came last, so the message is taken from it and not from the finished
    // lines of x.
    EXPECT_EQ(run_end(output).message.substr(0, 3), "yyy");
}

// The arguments are files done, files in all, run, current file and terminal columns. Marks are
// rounded down: 812 of 1619 on 30 marks is 15.05, drawn as 15, and 681 of 1619 on 16 marks is 6.7,
// drawn as 6.
TEST(ProgressBar, FillsAndFitsTheTerminal) {
    // The count is padded to the width of the total, so the text after it does not shift as the
    // number grows. An empty file name leaves no blanks at the end.
    EXPECT_EQ(progress_bar(0, 1619, "00-tavira", "", 80),
              "[..............................]    0/1619  00-tavira");
    EXPECT_EQ(progress_bar(812, 1619, "05-oze", "oze_017.wav", 80),
              "[###############...............]  812/1619  05-oze  oze_017.wav");
    EXPECT_EQ(progress_bar(1619, 1619, "14-aisatu", "aisatu_010.wav", 80),
              "[##############################] 1619/1619  14-aisatu  aisatu_010.wav");
    // A narrow terminal: the file goes, then marks, then the run; the count
    // stays whole.
    EXPECT_EQ(progress_bar(681, 1619, "04-kesiro", "kesiro_035.wav", 40),
              "[######..........]  681/1619  04-kesiro");
    // The bar stays one column short of the terminal: 20 characters for 21 columns here, and 39
    // for 40 columns above. The run's name has gone and 8 marks remain.
    EXPECT_EQ(progress_bar(812, 1619, "05-oze", "oze_017.wav", 21), "[####....]  812/1619");
    // No room is left for brackets with marks, so the count stands alone and loses its padding
    // too.
    EXPECT_EQ(progress_bar(812, 1619, "05-oze", "oze_017.wav", 12), "812/1619");
}

}  // namespace
