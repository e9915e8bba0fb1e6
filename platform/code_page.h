// The program's own texts are code page 932, the Shift_JIS of Windows: its
// number for the conversions of Windows and its name for those of iconv.
#pragma once

constexpr unsigned own_code_page = 932;
constexpr const char* own_charset = "CP932";
