// The Japanese texts of the dialogue. This file is written in UTF-8 and
// compiled to Shift_JIS (code page 932), the bytes the tool writes.
#include "messages/messages.h"

constexpr std::string_view drive_prompt =
    "ＣＤの入っているドライブ名を入力して下さい。\n"
    "（例）ドライブ A なら a \n"
    "\n"
    "? ";

constexpr std::string_view category_menu =
    "\n"
    "抜き出すファイルの種類を選んで下さい。\n"
    "\n"
    "0:タヴィラ音声 1:ペルネ音声   2:ビッセ音声 3:ルファ音声 4:ケシロ音声\n"
    "5:オゼ音声   6:サノハ音声 7:ドルカ音声 8:魔王音声 9:妖精（その他）音声\n"
    "10:各種効果音   11:エンディング音声 12:オープニング音声 13:おまけ音声\n"
    "14:あいさつ音声\n"
    "\n"
    "? ";

// No line feed follows: the run ends right after it.
constexpr std::string_view range_message = "正しい範囲を指定して下さい。";

// %d is the category's sample count.
constexpr std::string_view count_message =
    "\n"
    "存在するファイルの数は %d 個です。抜き出す範囲を指定して下さい。\n"
    "（例）３０番から３９番まで１０個のファイルを抜き出す時は from? 30  to? 39\n"
    "\n";

// Ends without a prompt; bonus_prompt follows it.
constexpr std::string_view bonus_menu =
    "\n"
    "キャラクターを選んで下さい。\n"
    "\n"
    "1:タヴィラ 2:ペルネ   3:ミラビッセ\n"
    "4:ルファ   5:ケシロ 6:オゼ\n"
    "7:サノハ 8:妖精   9:ドルカ\n"
    "\n";
