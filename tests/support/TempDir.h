// A fresh folder per test, removed afterwards.
#pragma once

#include <string>

namespace nv::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    // Copying is deleted so that exactly one object owns, and later removes, the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // Joins with a plain '/' and leaves the name unchecked; Write creates its files through it.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

} // namespace nv::test
