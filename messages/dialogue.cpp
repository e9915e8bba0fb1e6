// The Japanese texts of the dialogue as the Shift_JIS bytes the tool writes;
// messages/dialogue_texts.h holds each beside its UTF-8 reading.
#include "messages/dialogue_texts.h"
#include "messages/messages.h"

constexpr std::string_view drive_prompt = shift_jis_of(DialogueText::drive_prompt);
constexpr std::string_view category_menu = shift_jis_of(DialogueText::category_menu);
constexpr std::string_view range_message = shift_jis_of(DialogueText::range_message);
constexpr std::string_view count_message = shift_jis_of(DialogueText::count_message);
constexpr std::string_view bonus_menu = shift_jis_of(DialogueText::bonus_menu);
