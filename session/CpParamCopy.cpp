/*
 * Keeps the CP's parameter memory from the first read of a session as a file in the program's
 * folder. Every later read with doRead set takes that file instead of the CP. The file is valid
 * only when its size equals the image's size exactly.
 */
#include "CpParamCopy.h"

#include "CpParamTransfer.h"
#include "Files.h"

#include <fstream>
#include <iterator>

namespace nv {

std::string CpParamsCopyPath(const Program& p) { return JoinPath(p.paths.ExeDir, kCpParamsCopyName); }

bool ReadCpParametersOnce(Program& p, bool doRead)
{
    // The second pass of a conversion keeps the image it already has.
    if (!doRead)
        return true;
    const std::string path = CpParamsCopyPath(p);
    if (FileExists(path)) {
        // The copy is exactly one parameter image; anything longer is refused
        // before it is read.
        const auto bytes = ReadWholeFile(path, p.cpParams.CpParamImage.size());
        // A shorter file also fails here, since only an exact-size copy is a whole image.
        if (!bytes || bytes->size() != p.cpParams.CpParamImage.size()) {
            p.AddLog(kLogCpParamsCopyUnusable + path);
            return false;
        }
        std::copy(bytes->begin(), bytes->end(), p.cpParams.CpParamImage.begin());
        p.AddLog(kLogCpParamsFromCopy + std::string(kCpParamsCopyName));
        return true;
    }
    // No copy yet: the CP is read, and the image is saved before it is used, so a later pass
    // starts from this same first read.
    if (!UploadCPParameters(p, true))
        return false;
    std::string error;
    const std::string_view data(reinterpret_cast<const char*>(p.cpParams.CpParamImage.data()),
                                p.cpParams.CpParamImage.size());
    if (!WriteFileAtomic(path, data, &error)) {
        p.AddLog(kLogCpParamsNotSaved + path + " " + error);
        return false;
    }
    return true;
}

} // namespace nv
