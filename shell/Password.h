// The entry password: five characters from 0-9 and A-Z, compared without
// regard to case. Only a salted hash (libsodium crypto_pwhash, Argon2id)
// is ever kept on disk; the password itself is never stored.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nv {

inline constexpr size_t kPasswordLength = 5;

// The work a hash costs. The program uses the interactive limits; tests may
// choose the library's minimum.
struct PasswordCost {
    unsigned long long opsLimit;
    size_t memLimit;
    static PasswordCost Interactive();
    static PasswordCost Minimum();
};

// Blanks around removed, letters upper-cased.
std::string NormalizePassword(std::string_view text);
// Exactly five characters from 0-9 and A-Z (after normalising).
bool IsValidPassword(std::string_view normalized);
// The hash of a valid password; nullopt for an invalid one or when the
// library fails.
std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost);
// True when `typed` (normalised here) is the password of `hash`. An empty or
// malformed hash matches nothing.
bool VerifyPassword(const std::string& hash, std::string_view typed);
// Looks like a hash this program writes.
bool IsPasswordHash(std::string_view text);
// A fresh random valid password (the library's random source); empty when
// the library cannot start.
std::string GeneratePassword();

} // namespace nv
