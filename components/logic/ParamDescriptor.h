// Parameter descriptors: TDataInfo is a block of parameter memory and
// TParameter one parameter (or an array of like parameters) inside it, with
// the conversion between the stored bytes and the text an editor shows.
// Every read or write of an item in the package goes through UpdValues.
//
// Texts are UTF-8; string items are stored in the package's 8-bit code page
// (CodePage.h). Nothing here throws: a conversion that cannot be made is a
// ParamStatus and leaves the block as it was.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nv::comp {

enum TDataType { dtString = 0, dtInteger = 1, dtMBInt = 2, dtCheckBox = 3 };
enum TCharLength { cl4Bits = 0, cl8Bits = 1 };

enum class ParamStatus {
    Ok,
    NoBlock,          // no DataInfo, or no bytes attached to it
    BadIndex,         // item number below 1
    OutsideBlock,     // the item's bytes do not lie inside the block
    NotANumber,       // the text is no integer (no hexadecimal number for dtMBInt)
    EmptyText,        // an empty text for a one-character string item
    DoesNotFit,       // the value does not fit the item's field
    NotRepresentable, // a character the code page cannot hold
    NoLookUpValue,    // LookUpIndex names no line with an integer value
};
const char* ParamStatusText(ParamStatus status);

// A block of parameter memory. The application attaches the bytes; the
// package reads and writes them only inside their size.
class TDataInfo {
public:
    std::string Address;   // descriptive
    int Length = 0;        // descriptive
    int RecordLength = 4;  // descriptive
    bool Record = false;   // descriptive
    bool ReadOnly = false; // editors may not change the block
    // Set by every write through UpdValues that stored its value;
    // the package never clears it.
    bool Modified = false;

    void AttachData(std::vector<uint8_t> bytes) { data_ = std::move(bytes); }
    void ReleaseData() { data_.reset(); }
    bool HasData() const { return data_.has_value(); }
    std::vector<uint8_t>* Data() { return data_ ? &*data_ : nullptr; }
    const std::vector<uint8_t>* Data() const { return data_ ? &*data_ : nullptr; }

private:
    std::optional<std::vector<uint8_t>> data_;
};

class TParameter {
public:
    TParameter() = default;
    TParameter(const TParameter&) = delete;
    TParameter& operator=(const TParameter&) = delete;

    // Published properties.
    TParameter* NextColParam = nullptr;
    TParameter* LookUpGet = nullptr;
    std::vector<std::string> LookUpList;  // "name=value"
    std::vector<std::string> CharConvert; // "c=code"; call SetConvTbls after changing it directly
    std::vector<std::string> Range;       // allowed characters for editing, e.g. "[0-9],[A-F]"
    std::string ParamName;
    std::string BoolinMask; // "1", "2", "4" (bit-packed items) or eight "0"/"1" from bit 7
    int Address = 0;
    int MaxLength = 0;
    int MaxValue = 0;
    int MinValue = 0;
    int MinLength = 0;
    int ItemCount = 1;
    int ItemOffset = 0;
    int Increment = 0;
    bool LookUpVar = false;
    TDataInfo* DataInfo = nullptr;
    TDataType DataType = dtString;
    TCharLength CharLength = cl8Bits;

    // Unpublished state.
    int LookUpIndex = -1; // look-up line of the value read last; the value a look-up write takes
    int LastValue = 0;    // raw value of the item read last

    // After the properties are set (form loading): rebuilds the tables.
    void Loaded() { SetConvTbls(); }
    void SetLookUpList(const std::vector<std::string>& lines) { LookUpList = lines; }
    void SetCharConvert(const std::vector<std::string>& lines);
    void SetRange(const std::vector<std::string>& lines) { Range = lines; }
    void SetConvTbls();
    bool HasConvTbls() const { return charToCode_ != nullptr; }

    // Byte offset of item `index` (from 1); `mask` gets the item's bit
    // selection ("00110000" for bit-packed items).
    int GetAddress(int index, std::string& mask) const;
    // direction 'R' reads the item into `value`, 'W' writes `value` into
    // the item, any other letter only reads the raw value into LastValue.
    ParamStatus UpdValues(std::string& value, int index, char direction);

    int GetIntValue(int index);
    int GetByteLength() const;
    const std::vector<std::string>& GetLookUpList() const;
    int GetLookUpValue(int index) const;
    std::string GetLookUpName(int index) const;
    // -1 when no line has that name; NotANumber when the line's value is none.
    ParamStatus GetLookUpValByName(const std::string& name, int& value) const;
    int FindLookUpValue(int value) const;
    // Name of the first line of `list` with `value`; sets LookUpIndex (-1: none).
    std::string ValName(const std::vector<std::string>& list, int value);

private:
    ParamStatus Locate(int index, char direction, int& address, uint8_t& mask) const;
    ParamStatus WriteString(const std::string& value, uint8_t* item, uint8_t mask, uint8_t shift, uint8_t kept);
    std::string ReadString(const uint8_t* item) const;

    std::unique_ptr<std::array<uint8_t, 256>> charToCode_;
    std::unique_ptr<std::array<uint8_t, 256>> codeToChar_;
};

// Text-to-integer as the package reads numbers: leading blanks, a sign,
// decimal digits or "$"/"0x" hexadecimal; nullopt when it is none or does
// not fit 32 bits.
std::optional<int> StrToIntChecked(const std::string& text);

// Look-up line helpers: the value after the last "=", the name before it.
std::optional<int> LookUpLineValue(const std::string& line);
std::string LookUpLineName(const std::string& line);

} // namespace nv::comp
