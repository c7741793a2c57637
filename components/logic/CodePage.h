// The package's 8-bit code page: Windows-1252. String items of a parameter
// block are stored in it; the editors work in UTF-8.
#pragma once

#include <optional>
#include <string>

namespace nv::comp {

// Code page of stored string items; 0 means the package's default (1252).
// The package reads it and never changes it.
extern int ParamCodePage;

// UTF-8 to 8-bit text; nullopt when the text is no valid UTF-8, holds a
// character the code page cannot hold, or the code page is not supported.
std::optional<std::string> ToCodePage(const std::string& utf8, int codePage = 0);
// 8-bit text to UTF-8; every byte has a meaning (the five holes of 1252 map
// to the C1 controls, as the platform does), so only an unsupported code
// page fails.
std::optional<std::string> FromCodePage(const std::string& bytes, int codePage = 0);

// UTF-8 helpers the components share.
std::u32string Utf8ToU32(const std::string& utf8, bool* ok = nullptr);
std::string U32ToUtf8(const std::u32string& text);

} // namespace nv::comp
