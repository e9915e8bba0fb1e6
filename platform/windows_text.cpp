// The Windows host files share one UTF-8 and UTF-16 conversion and one reading
// of the system's reasons; these names serve the files of vxtract-whole-disc.
#include "platform/windows_text.h"

#include "platform/files.h"
#include "platform/utf16_windows.h"

std::wstring wide_from_utf8(std::string_view text) {
    return utf16_of(text).value_or(std::wstring());
}

std::string utf8_from_wide(std::wstring_view text) {
    return utf8_of(text);
}

std::string system_reason(DWORD error) {
    return host_error_text(static_cast<int>(error));
}
