#include "ViewDatLogic.h"

#include "Files.h"
#include "Program.h"

namespace nv {

DatStatus ReadWithDecodeDat(const std::string& path, std::string& memo, int& kind)
{
    DatStatus status = DatStatus::CannotRead;
    DecodeDat(path, memo, kind, &status);
    return status;
}

namespace {
std::string BaseName(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

ViewDatLogic::ViewDatLogic(Program& program, DatReader reader) : p_(program), reader_(std::move(reader)) {}

void ViewDatLogic::Changed()
{
    if (onChange)
        onChange();
}

// Reads the current file into the memo. Rejected: the file was read but not
// accepted (the message has been shown, the memo holds what the reader
// left). Error: the file could not be read or its decoded text has no
// valid checksum line; the caller reports it.
ViewDatLogic::LoadResult ViewDatLogic::Load()
{
    int kind = p_.description.DataFileKind;
    std::string memo = memo_;
    const DatStatus status = reader_(path_, memo, kind);
    p_.description.DataFileKind = kind;
    LoadResult result = LoadResult::Accepted;
    switch (status) {
    case DatStatus::Plain: {
        // The plain text is shown as it is, not as the reader normalised it.
        const auto text = ReadWholeFile(path_, kMaxUpdateDataFileBytes);
        if (!text)
            return LoadResult::Error;
        memo = *text;
        break;
    }
    case DatStatus::ChecksumOk:
        break;
    case DatStatus::ChecksumMismatch:
    case DatStatus::BadBase64:
        result = LoadResult::Rejected;
        break;
    case DatStatus::NoChecksumLine:
    case DatStatus::CannotRead:
        result = LoadResult::Error;
        break;
    }
    memo_ = std::move(memo);
    Changed();
    if (result == LoadResult::Rejected)
        p_.Message(BaseName(path_) + kViewDataFileCorrupted);
    return result;
}

void ViewDatLogic::ReportCorrupted()
{
    p_.Message(kViewFilePrefix + path_ + kViewIsCorrupted);
}

void ViewDatLogic::FormShow()
{
    fileName_ = BaseName(path_);
    Changed();
    if (Load() == LoadResult::Error)
        ReportCorrupted(); // the memo keeps what the reader left
}

void ViewDatLogic::LoadIniClick()
{
    FileDialogRequest req;
    req.initialDir = p_.paths.ExeDir;
    req.fileName = kViewIniMask;
    req.filter = kViewOpenFilter;
    const auto chosen = p_.prompts.OpenFile(req);
    if (!chosen || chosen->empty() || !FileExists(*chosen))
        return;
    path_ = *chosen;
    fileName_ = BaseName(path_);
    std::string error;
    const auto text = ReadWholeFile(path_, kMaxUpdateDataFileBytes, &error);
    if (!text) {
        Changed();
        p_.AddLog(error);
        p_.Message(kViewCannotRead + path_);
        return;
    }
    memo_ = *text;
    Changed();
}

void ViewDatLogic::LoadDatClick()
{
    FileDialogRequest req;
    req.initialDir = p_.paths.ExeDir;
    req.fileName = kViewDatMask;
    req.filter = kViewOpenFilter;
    const auto chosen = p_.prompts.OpenFile(req);
    if (chosen && !chosen->empty() && FileExists(*chosen)) {
        path_ = *chosen;
        fileName_ = BaseName(path_);
        Changed();
        if (Load() == LoadResult::Error) {
            ReportCorrupted();
            memo_.clear();
            Changed();
        }
    }
    p_.Pump();
}

bool ViewDatLogic::AskOverwrite(const std::string& path)
{
    if (!FileExists(path))
        return true;
    return p_.Message(kViewOverwritePrefix + BaseName(path) + kViewOverwriteSuffix, MsgButtons::YesNo,
                      MsgIcon::Question) == MsgAnswer::Yes;
}

// Replaces the file in one step, so a failed write keeps the old file whole;
// the failure is said in a message instead of ending the command.
bool ViewDatLogic::Save(const std::string& path, const std::string& bytes)
{
    std::string error;
    if (WriteFileAtomic(path, bytes, &error))
        return true;
    p_.Message(kViewCannotSave + path + ": " + error, MsgButtons::Ok, MsgIcon::Error);
    return false;
}

// The save dialog of both save buttons; a chosen file becomes the current
// one, and an existing file must be confirmed. False when the user stopped.
bool ViewDatLogic::ChooseSavePath(const char* title, const char* mask)
{
    FileDialogRequest req;
    req.title = title;
    req.initialDir = p_.paths.ExeDir;
    req.fileName = mask;
    req.filter = kViewSaveFilter;
    const auto chosen = p_.prompts.SaveFile(req);
    if (!chosen || chosen->empty())
        return false;
    path_ = *chosen;
    return AskOverwrite(path_);
}

void ViewDatLogic::SaveIniClick()
{
    if (!ChooseSavePath(kViewSaveIniTitle, kViewIniMask))
        return;
    // The memo's own bytes: what was loaded and not edited goes back as it was.
    Save(path_, memo_);
}

void ViewDatLogic::SaveDatClick()
{
    if (!ChooseSavePath(kViewSaveDatTitle, kViewDatMask))
        return;
    // Encoded on the side: a failed write leaves the memo as the user had it.
    if (!Save(path_, EncodeDatText(memo_)))
        return;
    // Show the description as it reads back from the file just written.
    if (Load() == LoadResult::Error) {
        ReportCorrupted();
        memo_.clear();
        Changed();
    }
}

} // namespace nv
