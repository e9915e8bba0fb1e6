// The program's texts as it must write them: the Japanese ones written here in
// UTF-8 and turned into CP932 by iconv, never taken from the program.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "tests/support.h"

namespace test {

inline const std::string drive_prompt =
    cp932("ＣＤの入っているドライブ名を入力して下さい。\n（例）ドライブ A なら a \n\n? ");

inline const std::string category_menu = cp932(
    "\n抜き出すファイルの種類を選んで下さい。\n\n"
    "0:タヴィラ音声 1:ペルネ音声   2:ビッセ音声 3:ルファ音声 4:ケシロ音声\n"
    "5:オゼ音声   6:サノハ音声 7:ドルカ音声 8:魔王音声 9:妖精（その他）音声\n"
    "10:各種効果音   11:エンディング音声 12:オープニング音声 13:おまけ音声\n"
    "14:あいさつ音声\n\n? ");

inline const std::string range_message = cp932("正しい範囲を指定して下さい。");

inline std::string count_message(int count) {
    return cp932("\n存在するファイルの数は " + std::to_string(count) +
                 " 個です。抜き出す範囲を指定して下さい。\n"
                 "（例）３０番から３９番まで１０個のファイルを抜き出す時は from? 30  to? 39\n\n");
}

inline const std::string bonus_menu = cp932(
    "\nキャラクターを選んで下さい。\n\n"
    "1:タヴィラ 2:ペルネ   3:ミラビッセ\n"
    "4:ルファ   5:ケシロ 6:オゼ\n"
    "7:サノハ 8:妖精   9:ドルカ\n\n");

// Standard output of a run that reached the per-sample loop with a range.
inline std::string range_dialogue(int count) {
    return drive_prompt + category_menu + count_message(count) + "from? " + "to? ";
}

inline std::string dots(std::int64_t count) {
    return std::string(static_cast<std::size_t>(count), '.');
}

// Standard error of one sample that was written completely.
inline std::string sample_progress(int number, const std::string& disc_path,
                                   const std::string& output_name, std::int64_t byte_count) {
    return "\n-- No." + std::to_string(number) + " -- file name = " + disc_path +
           "\ncheckig size ." + dots(byte_count / 51200) +
           "ok.\nsize = " + std::to_string(byte_count) + " byte\n\nwriting file " + output_name +
           " ." + dots((byte_count + 51199) / 51200) + "done.\n";
}

// A WAVE file as a player expects it: the 44-byte header of mono 16-bit PCM at
// 38000 Hz, then the source with each byte pair exchanged; an odd last byte is
// preceded by a zero.
inline std::string wave_bytes(const std::string& source) {
    auto le32 = [](std::uint32_t value) {
        std::string bytes;
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
        return bytes;
    };
    std::uint32_t count = static_cast<std::uint32_t>(source.size());
    std::string wave = "RIFF" + le32(count + 36) + "WAVEfmt " + le32(16) +
                       std::string("\x01\x00\x01\x00", 4) + le32(38000) + le32(76000) +
                       std::string("\x02\x00\x10\x00", 4) + "data" + le32(count);
    for (std::size_t i = 0; i < source.size(); i += 2) {
        wave += i + 1 < source.size() ? source[i + 1] : '\0';
        wave += source[i];
    }
    return wave;
}

// A line that explains a failure, as the text it shows where the host's
// texts are shown as they are.
inline std::string text_of(const TextLine& line) {
    std::string text;
    for (const TextPiece& piece : line) {
        text += piece.text;
    }
    return text;
}

}  // namespace test
