/*
 * Keeps INI text as a list of lines plus a section index that is rebuilt after every edit, so
 * lookups go through the index while an edit changes single lines and leaves the rest of the text
 * as it was. IniDocument parses, looks up and edits. IniAccess builds typed reads and writes on
 * its virtual Get and Set. IniFile loads the file again for each call and stores the whole text
 * after each change, while MemIniFile forwards to one document in memory. Names are matched after
 * trimming and case folding, and the first match of a name wins throughout.
 */
#include "Ini.h"

#include "Files.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <unordered_set>
#include <unistd.h>

namespace nv {

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::optional<int> ParseIniInteger(std::string_view text)
{
    // Blanks around the number are allowed; an empty or blank text is nullopt, so ReadInteger
    // falls back to its default.
    std::string t = Trim(text);
    if (t.empty())
        return std::nullopt;
    size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    int base = 10;
    // A sign may come before the prefix: "-$10" and "-0x10" both read as -16. "0x" with no digit
    // after it leaves i at the end and is refused below.
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return std::nullopt;
    long long v = 0;
    for (; i < t.size(); ++i) {
        const int c = static_cast<unsigned char>(t[i]);
        int d;
        if (std::isdigit(c))
            d = c - '0';
        else if (base == 16 && std::isxdigit(c))
            d = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        v = v * base + d;
        // The bound is INT_MAX + 1 so that "-2147483648" can still be read: its magnitude passes
        // here, and the negation below lands on INT_MIN.
        if (v > (long long)INT_MAX + 1)
            return std::nullopt;
    }
    if (neg)
        v = -v;
    // Unsigned hex may name the 32-bit pattern, so "$80000000" reads as INT_MIN; "$FFFFFFFF" never
    // gets here because the bound in the loop already refused it.
    if (base == 16 && !neg && v > INT_MAX && v <= (long long)UINT_MAX)
        v = (long long)(int)(unsigned)v;
    if (v > INT_MAX || v < INT_MIN)
        return std::nullopt;
    return int(v);
}

// ---------------------------------------------------------------- document

namespace {
// "[name]" -> name (trimmed); nullopt for other lines.
std::optional<std::string> SectionName(const std::string& line)
{
    // Text after the closing bracket is ignored, and "[]" gives an empty name.
    std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[') {
        const auto close = t.find(']');
        if (close != std::string::npos)
            return Trim(std::string_view(t).substr(1, close - 1));
    }
    return std::nullopt;
}

bool IsComment(const std::string& line)
{
    std::string t = Trim(line);
    // Only a leading ';' marks a comment; blank lines also count, so the scanners skip them.
    return t.empty() || t[0] == ';';
}

// Splits "key=value"; false for lines without '='.
bool SplitKey(const std::string& line, std::string& key, std::string& value)
{
    // The split is at the first '=', so a value may itself contain '='; both parts come back
    // trimmed.
    const auto eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(std::string_view(line).substr(0, eq));
    value = Trim(std::string_view(line).substr(eq + 1));
    return true;
}
} // namespace

namespace {
// The key under which names compare without regard to case.
std::string FoldCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
} // namespace

IniDocument IniDocument::Parse(std::string_view text)
{
    IniDocument doc;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // Lines are split on LF only, and one CR before it is dropped, so both CR LF and LF files
        // read. Text ending in a newline yields no empty last line, and empty text yields no
        // lines.
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        doc.lines_.emplace_back(line);
        if (nl == std::string_view::npos)
            break;
        pos = nl + 1;
    }
    doc.Reindex();
    return doc;
}

void IniDocument::Reindex()
{
    sections_.clear();
    byName_.clear();
    // The section whose end is the next header line, when the last header
    // opened a new name.
    std::optional<size_t> open;
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto name = SectionName(lines_[i]);
        if (!name)
            continue;
        if (open)
            sections_[*open].end = i;
        open.reset();
        if (byName_.emplace(FoldCase(*name), sections_.size()).second) {
            open = sections_.size();
            // end starts at the line count, so the last section runs to the end of the text.
            sections_.push_back({std::move(*name), i, lines_.size()});
        }
    }
}

std::string IniDocument::Text() const
{
    std::string out;
    for (const auto& l : lines_) {
        out += l;
        // Every line, the last one included, gets CR LF, so text parsed with a final CR LF writes
        // back unchanged.
        out += "\r\n";
    }
    return out;
}

const IniDocument::SectionSpan* IniDocument::FindSpan(std::string_view section) const
{
    const auto it = byName_.find(FoldCase(Trim(section)));
    return it == byName_.end() ? nullptr : &sections_[it->second];
}

long IniDocument::FindSection(std::string_view section) const
{
    const SectionSpan* span = FindSpan(section);
    return span ? long(span->header) : -1;
}

long IniDocument::SectionEnd(long sectionLine) const
{
    // Only headers found by FindSection come here: the first of their name.
    const auto name = SectionName(lines_[size_t(sectionLine)]);
    return long(sections_[byName_.at(FoldCase(*name))].end);
}

long IniDocument::FindKey(long sectionLine, std::string_view key) const
{
    const long end = SectionEnd(sectionLine);
    const std::string wanted = Trim(key);
    // The scan starts after the header and stops at the next header; the first key that matches
    // without regard to case wins, the same one Values reports.
    for (long i = sectionLine + 1; i < end; ++i) {
        if (IsComment(lines_[size_t(i)]))
            continue;
        std::string k, v;
        if (SplitKey(lines_[size_t(i)], k, v) && EqualsNoCase(k, wanted))
            return i;
    }
    return -1;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const
{
    const long s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    const long k = FindKey(s, key);
    if (k < 0)
        return std::nullopt;
    std::string kk, v;
    SplitKey(lines_[size_t(k)], kk, v);
    return v;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string line = Trim(key) + "=" + std::string(value);
    long s = FindSection(section);
    // A missing section is appended at the end of the text with its name trimmed, and the new key
    // goes under it.
    if (s < 0) {
        lines_.push_back("[" + Trim(section) + "]");
        lines_.push_back(line);
        Reindex();
        return;
    }
    const long k = FindKey(s, key);
    if (k >= 0) {
        // The existing name is kept as it is spelled in the file.
        std::string oldKey, oldValue;
        SplitKey(lines_[size_t(k)], oldKey, oldValue);
        lines_[size_t(k)] = oldKey + "=" + std::string(value);
        Reindex();
        return;
    }
    // After the last non-blank line of the section.
    long insertAt = SectionEnd(s);
    while (insertAt > s + 1 && Trim(lines_[size_t(insertAt - 1)]).empty())
        --insertAt;
    lines_.insert(lines_.begin() + insertAt, line);
    Reindex();
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key)
{
    const long s = FindSection(section);
    if (s < 0)
        return false;
    const long k = FindKey(s, key);
    if (k < 0)
        return false;
    // Only the first matching line goes; a later repeat of the key then becomes the one Get finds.
    lines_.erase(lines_.begin() + k);
    Reindex();
    return true;
}

bool IniDocument::EraseSection(std::string_view section)
{
    const long s = FindSection(section);
    if (s < 0)
        return false;
    // Removes the header and its lines up to the next header. A later header of the same name then
    // becomes the section after Reindex.
    lines_.erase(lines_.begin() + s, lines_.begin() + SectionEnd(s));
    Reindex();
    return true;
}

bool IniDocument::SectionExists(std::string_view section) const
{
    return FindSection(section) >= 0;
}

std::vector<std::string> IniDocument::Sections() const
{
    std::vector<std::string> out;
    out.reserve(sections_.size());
    for (const auto& s : sections_)
        out.push_back(s.name);
    return out;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const
{
    std::vector<std::string> out;
    for (auto& kv : Values(section))
        out.push_back(kv.first);
    return out;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Values(std::string_view section) const
{
    std::vector<std::pair<std::string, std::string>> out;
    const SectionSpan* span = FindSpan(section);
    if (!span)
        return out;
    // A key repeated within the section is listed once, with its first value, matching what Get
    // returns.
    std::unordered_set<std::string> seen;
    for (size_t i = span->header + 1; i < span->end; ++i) {
        if (IsComment(lines_[i]))
            continue;
        std::string k, v;
        if (!SplitKey(lines_[i], k, v))
            continue;
        if (seen.insert(FoldCase(k)).second)
            out.emplace_back(std::move(k), std::move(v));
    }
    return out;
}

// ---------------------------------------------------------------- access

std::string IniAccess::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    auto v = Get(section, key);
    return v ? *v : std::string(def);
}

int IniAccess::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    auto v = Get(section, key);
    if (!v)
        return def;
    auto n = ParseIniInteger(*v);
    return n ? *n : def;
}

bool IniAccess::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // A value that is not an integer ("true", "yes") reads as the default; any non-zero integer
    // reads as true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniAccess::ValueExists(std::string_view section, std::string_view key) const
{
    return Get(section, key).has_value();
}

bool IniAccess::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // The writes go through the virtual Set, so for IniFile each call rewrites the file.
    return Set(section, key, value);
}

bool IniAccess::WriteInteger(std::string_view section, std::string_view key, int value)
{
    return Set(section, key, std::to_string(value));
}

bool IniAccess::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return Set(section, key, value ? "1" : "0");
}

// ---------------------------------------------------------------- file

namespace {
// The profile reader drops one pair of quotes around a value.
std::string Unquote(std::string v)
{
    // Only a matching pair of one kind is dropped: 'x' gives x, while a value opened by a double
    // quote and closed by a single one stays whole.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}
} // namespace

bool IniFile::FileExists() const
{
    return nv::FileExists(path_);
}

IniDocument IniFile::Load() const
{
    // No error is kept here: a missing, oversized or irregular file reads as an empty document.
    auto text = ReadWholeFile(path_, kMaxIniFileBytes);
    return text ? IniDocument::Parse(*text) : IniDocument{};
}

std::optional<IniDocument> IniFile::LoadForEdit()
{
    std::string error;
    auto text = ReadWholeFile(path_, kMaxIniFileBytes, &error);
    if (text)
        return IniDocument::Parse(*text);
    // A missing file is created by the write; one that is there but cannot
    // be read (too large, not a regular file) is left as it is.
    if (::access(path_.c_str(), F_OK) != 0 && errno == ENOENT)
        return IniDocument{};
    lastError_ = error + "; not rewritten";
    return std::nullopt;
}

bool IniFile::Store(const IniDocument& doc)
{
    // Cleared first so that LastError reflects only this store.
    lastError_.clear();
    return WriteFileAtomic(path_, doc.Text(), &lastError_);
}

std::optional<std::string> IniFile::Get(std::string_view section, std::string_view key) const
{
    // Only the disk file unquotes; MemIniFile::Get returns the value with its quotes.
    auto v = Load().Get(section, key);
    if (v)
        return Unquote(*v);
    return v;
}

bool IniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    auto doc = LoadForEdit();
    if (!doc)
        return false;
    doc->Set(section, key, value);
    return Store(*doc);
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    auto doc = LoadForEdit();
    if (!doc)
        return false;
    // A key that is not there leaves the file untouched and counts as success.
    if (!doc->DeleteKey(section, key))
        return true;
    return Store(*doc);
}

bool IniFile::EraseSection(std::string_view section)
{
    auto doc = LoadForEdit();
    if (!doc)
        return false;
    if (!doc->EraseSection(section))
        return true;
    return Store(*doc);
}

// Each of these reads the whole file again.
bool IniFile::SectionExists(std::string_view section) const { return Load().SectionExists(section); }
std::vector<std::string> IniFile::Sections() const { return Load().Sections(); }
std::vector<std::string> IniFile::Keys(std::string_view section) const { return Load().Keys(section); }

// ---------------------------------------------------------------- memory

std::optional<std::string> MemIniFile::Get(std::string_view section, std::string_view key) const
{
    return doc_.Get(section, key);
}
bool MemIniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    doc_.Set(section, key, value);
    return true;
}
bool MemIniFile::DeleteKey(std::string_view section, std::string_view key) { return doc_.DeleteKey(section, key); }
bool MemIniFile::EraseSection(std::string_view section) { return doc_.EraseSection(section); }
bool MemIniFile::SectionExists(std::string_view section) const { return doc_.SectionExists(section); }
std::vector<std::string> MemIniFile::Sections() const { return doc_.Sections(); }
std::vector<std::string> MemIniFile::Keys(std::string_view section) const { return doc_.Keys(section); }

} // namespace nv
