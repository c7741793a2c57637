// File helpers shared by every part of the program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nv {

// Replaces `path` with `data` so that a power cut leaves either the old or
// the new file, never a torn one: write a temporary beside it, flush it to
// the disk, rename it over the old file, flush the folder.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr);

// Whole file as bytes; nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool DeleteFileIfExists(const std::string& path);

// `dir` + "/" + `name` (no doubled separator).
std::string JoinPath(const std::string& dir, const std::string& name);

// A file name with no folder part: not empty, no '/' or '\\', not "." or
// "..", no NUL. Names that come from outside files must pass this before
// they are opened beside another file.
bool IsPlainFileName(std::string_view name);

// The folder part of a path ("" when there is none).
std::string DirName(const std::string& path);

} // namespace nv
