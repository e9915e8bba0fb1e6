// POSIX: code pages through the C library's iconv.
#include <iconv.h>

#include <cerrno>

#include "platform/code_page.h"
#include "platform/text.h"

std::optional<std::string> cp932_as_utf8(std::string_view bytes) {
    iconv_t conversion = iconv_open("UTF-8", own_charset);
    if (conversion == reinterpret_cast<iconv_t>(-1)) {
        return std::nullopt;
    }
    // No character of CP932 takes more than three bytes of UTF-8.
    std::string text(bytes.size() * 3 + 1, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    char* out = text.data();
    std::size_t out_left = text.size();
    const std::size_t done = iconv(conversion, &in, &in_left, &out, &out_left);
    iconv_close(conversion);
    if (done == static_cast<std::size_t>(-1) || in_left != 0) {
        return std::nullopt;
    }
    text.resize(text.size() - out_left);
    return text;
}
