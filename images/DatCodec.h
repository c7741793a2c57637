// Update data files: the Base64 codec and the DAT form.
//
// An update data file holds the update description either as plain INI text
// (exactly when that text has the section "Update version") or in the DAT
// form: one line of Base64 whose decoded text is the description's lines
// followed by a checksum line (the byte sum of the lines, line breaks not
// counted, in upper-case hex with at least four digits).
//
// A "memo" here is the text of a multi-line text control: lines separated by
// CR LF (a lone LF also ends a line), and a line break after the last line
// adds no further line. Callers pass their own memo text (the viewer's, or
// the main window's INI memo) and put it back into the control.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

inline constexpr const char* UpdateVersionSection = "Update version";

// DataFileKind: the form of the update data file a reader last read.
inline constexpr int DataFilePlain = 0;
inline constexpr int DataFileDat = 1;        // decoded (its checksum may still have failed)
inline constexpr int DataFileBadBase64 = -1; // its Base64 text could not be decoded

// ---------------------------------------------------------------- Base64

// RFC 4648 alphabet with "=" padding, no line breaks; empty in, empty out.
std::string Base64Encode(std::string_view bytes);

// The error of Base64Decode: "Bad Base64 input character at " + position +
// ": " + code + " (decimal)", position 0-based, code the full byte value.
class Base64Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes Base64 text the way the update data files were always read: each
// character counts by its low seven bits (0xC1 reads as "A"); TAB, LF, CR and
// blank are skipped; characters are taken in groups of four; a group whose
// third character is "=" gives one byte, whose fourth is "=" two bytes, else
// three; decoding stops after a group whose fourth character is "=", and
// characters left over that do not fill a group are ignored. Throws
// Base64Error on any other character met before the stop.
std::string Base64Decode(std::string_view text);

// The same without an exception: false and the error text instead.
bool TryBase64Decode(std::string_view text, std::string& out, std::string* error = nullptr);

// ---------------------------------------------------------------- memo text

// The memo's lines (see above).
std::vector<std::string> MemoLines(std::string_view memo);
// Lines joined with CR LF after each line.
std::string JoinMemoLines(const std::vector<std::string>& lines);
// Sum of the byte values of every line, line breaks not counted, mod 2^32.
uint32_t MemoByteSum(std::string_view memo);
// The checksum line of a sum: upper-case hex, at least four digits.
std::string ChecksumLineText(uint32_t sum);
// A checksum line read as a hexadecimal number ("0x" + line): hex digits of
// either case and nothing else (no blanks), value below 2^32. False when it
// is not one.
bool ParseChecksumLine(std::string_view line, uint32_t& value);

// ---------------------------------------------------------------- DAT form

// True when the text, read as INI, has the section "Update version" (any case).
bool IsPlainDescription(std::string_view fileText);

// How a reading of an update data file ended.
enum class DatStatus {
    Plain,            // plain form; the memo is unchanged (kind 0)
    ChecksumOk,       // DAT form, checksum matches (kind 1)
    ChecksumMismatch, // DAT form, checksum does not match (kind 1)
    NoChecksumLine,   // DAT form decoded, but no lines or a last line that is not hex (kind 1)
    BadBase64,        // not Base64; the memo holds the file's text (kind -1)
    CannotRead,       // the file could not be read; memo and kind unchanged
};

// True for the statuses a reader accepts (plain form, matching checksum).
inline bool DatAccepted(DatStatus s) { return s == DatStatus::Plain || s == DatStatus::ChecksumOk; }

// Reads the text of an update data file into `memo` and sets `kind`. For a
// DAT file whose checksum line is valid, the memo holds the description
// lines without the checksum line, each followed by CR LF (also after a
// checksum mismatch). When the decoded text has no valid checksum line the
// memo keeps the whole decoded text: a failed check, never an exception.
DatStatus DecodeDatText(std::string_view fileText, std::string& memo, int& kind);

// DecodeDat(path, memo, kind): the file version. True when the file is plain
// or its checksum matches. `status` (optional) tells why it was false.
bool DecodeDat(const std::string& path, std::string& memo, int& kind, DatStatus* status = nullptr);

// The DAT text of a memo: the memo plus its checksum line, Base64 encoded
// as one line. A memo without a final line break gets CR LF before the
// checksum line; one with a final line break gets CR LF after it; an empty
// memo becomes the checksum line and CR LF.
std::string EncodeDatText(std::string_view memo);

// EncodeDat(memo, path): replaces the memo's text by its DAT text and saves
// it to `path` (one line, no byte-order mark, no final line break; written
// so that a power cut leaves the old or the new file). False, with the
// system's error text in `error`, when the file cannot be written.
bool EncodeDat(std::string& memo, const std::string& path, std::string* error = nullptr);

} // namespace nv
