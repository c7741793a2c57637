/*
 * Normalises, validates, hashes and verifies the five-character entry password with libsodium's
 * Argon2id string hashes, and makes new random ones. Hashing and verifying both trim and
 * upper-case first and reject anything but exactly five of 0-9 and A-Z, so " ab12c " and "AB12C"
 * give the same password.
 */
#include "Password.h"

#include "Ini.h"

#include <sodium.h>

#include <cctype>
#include <stdexcept>

namespace nv {

namespace {
void InitSodium()
{
    // The static runs sodium_init only on the first call; a failed start is kept, and every later
    // call throws again.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

PasswordCost PasswordCost::Interactive()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimum()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

std::string NormalizePassword(std::string_view text)
{
    std::string s = Trim(text);
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsValidPassword(std::string_view normalized)
{
    if (normalized.size() != kPasswordLength)
        return false;
    for (char c : normalized)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

std::optional<std::string> HashPassword(std::string_view password, const PasswordCost& cost)
{
    const std::string pw = NormalizePassword(password);
    if (!IsValidPassword(pw))
        return std::nullopt;
    InitSodium();
    char out[crypto_pwhash_STRBYTES];
    // The output text holds the algorithm, the cost and a random salt, so one password hashes to a
    // different text each time, and verifying needs nothing but that text.
    if (crypto_pwhash_str_alg(out, pw.data(), pw.size(), cost.opsLimit, cost.memLimit,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return std::string(out);
}

bool IsPasswordHash(std::string_view text)
{
    // The size test counts the terminating NUL that crypto_pwhash_STRBYTES includes; an empty text
    // fails the prefix test.
    return text.size() < crypto_pwhash_STRBYTES && text.rfind(crypto_pwhash_argon2id_STRPREFIX, 0) == 0;
}

bool VerifyPassword(const std::string& hash, std::string_view typed)
{
    const std::string pw = NormalizePassword(typed);
    // Only valid passwords are ever hashed, so nothing else can match; this
    // also spares the hash work for every incomplete text.
    if (!IsValidPassword(pw) || !IsPasswordHash(hash))
        return false;
    InitSodium();
    return crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
}

std::string GeneratePassword()
{
    static constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Unlike InitSodium this does not throw: the empty result it returns is not a valid password,
    // so HashPassword turns it into nullopt.
    if (sodium_init() < 0)
        return {};
    std::string s;
    for (size_t i = 0; i < kPasswordLength; ++i)
        s.push_back(kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)]);
    return s;
}

} // namespace nv
