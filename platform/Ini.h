// INI files with the semantics of the Windows profile calls the settings and
// session files were designed around: section and key names compare without
// regard to case, spaces inside names are kept, a missing key reads as the
// caller's default, an integer that does not read as a number reads as the
// default, and every write is on disk when the call returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nv {

// INI text kept line by line, so that a rewrite changes only what was written.
class IniDocument {
public:
    static IniDocument Parse(std::string_view text);
    // The text with CR LF line ends.
    std::string Text() const;

    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    void Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    bool SectionExists(std::string_view section) const;
    std::vector<std::string> Sections() const;
    std::vector<std::string> Keys(std::string_view section) const;
    std::vector<std::pair<std::string, std::string>> Values(std::string_view section) const;

private:
    // Index of the header line of a section, or -1.
    long FindSection(std::string_view section) const;
    // Index of the key line within [begin of section, end), or -1.
    long FindKey(long sectionLine, std::string_view key) const;
    long SectionEnd(long sectionLine) const;
    // Rebuilds the section index from lines_ (after every change of lines_).
    void Reindex();

    // A section as it is looked up: the first header of its name and the
    // line where the next header (of any name) starts.
    struct SectionSpan {
        std::string name; // as spelled in the first header
        size_t header = 0;
        size_t end = 0;
    };
    const SectionSpan* FindSpan(std::string_view section) const;

    std::vector<std::string> lines_;
    // One entry per section name, in file order; the first occurrence wins.
    std::vector<SectionSpan> sections_;
    // Lower-case name -> position in sections_.
    std::unordered_map<std::string, size_t> byName_;
};

// Read and write calls shared by the file on disk and the text in memory.
class IniAccess {
public:
    virtual ~IniAccess() = default;

    virtual std::optional<std::string> Get(std::string_view section, std::string_view key) const = 0;
    virtual bool Set(std::string_view section, std::string_view key, std::string_view value) = 0;
    virtual bool DeleteKey(std::string_view section, std::string_view key) = 0;
    virtual bool EraseSection(std::string_view section) = 0;
    virtual bool SectionExists(std::string_view section) const = 0;
    virtual std::vector<std::string> Sections() const = 0;
    virtual std::vector<std::string> Keys(std::string_view section) const = 0;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    bool ValueExists(std::string_view section, std::string_view key) const;

    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
};

// A profile file on disk. Every read reads the file; every write rewrites it
// at once (power-cut safe). A write to a missing file creates it. A file
// above kMaxIniFileBytes, or one that is not a regular file, reads as empty
// and is never rewritten.
class IniFile : public IniAccess {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    bool FileExists() const;
    // The last write error, empty when the last write succeeded.
    const std::string& LastError() const { return lastError_; }

    std::optional<std::string> Get(std::string_view section, std::string_view key) const override;
    bool Set(std::string_view section, std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view section, std::string_view key) override;
    bool EraseSection(std::string_view section) override;
    bool SectionExists(std::string_view section) const override;
    std::vector<std::string> Sections() const override;
    std::vector<std::string> Keys(std::string_view section) const override;

private:
    // The file's text; a file that cannot be read reads as empty.
    IniDocument Load() const;
    // The text a write starts from; nullopt (with LastError) when the file
    // is there but cannot be read, so that a write never replaces it.
    std::optional<IniDocument> LoadForEdit();
    bool Store(const IniDocument& doc);

    std::string path_;
    std::string lastError_;
};

// INI text held in memory (an update description decoded from its file).
class MemIniFile : public IniAccess {
public:
    MemIniFile() = default;
    explicit MemIniFile(std::string_view text) : doc_(IniDocument::Parse(text)) {}
    void SetText(std::string_view text) { doc_ = IniDocument::Parse(text); }
    std::string Text() const { return doc_.Text(); }
    const IniDocument& Document() const { return doc_; }

    std::optional<std::string> Get(std::string_view section, std::string_view key) const override;
    bool Set(std::string_view section, std::string_view key, std::string_view value) override;
    bool DeleteKey(std::string_view section, std::string_view key) override;
    bool EraseSection(std::string_view section) override;
    bool SectionExists(std::string_view section) const override;
    std::vector<std::string> Sections() const override;
    std::vector<std::string> Keys(std::string_view section) const override;

private:
    IniDocument doc_;
};

// Integer text as the profile reader takes it: optional blanks and sign,
// decimal digits, or hex after "0x"/"$". Anything else is nullopt.
std::optional<int> ParseIniInteger(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);

} // namespace nv
