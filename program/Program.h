// The program-wide state and the seams every subsystem works through. One
// Program exists for the life of the application (one per test); the logic
// of every subsystem takes it by reference and runs on the main thread,
// except where a function says otherwise.
//
// The state is kept in rooms, each filled by the part of the program that
// owns it and read by the others: the paths, the shell's settings, what the
// loaded update description says, the panel and its devices, the session's
// progress, the CP's parameter memory, the firmware image and the services
// tables through which a lower library reaches a higher one.
#pragma once

#include "BusLink.h"
#include "Clock.h"
#include "Devices.h"
#include "ImageWork.h"
#include "Log.h"
#include "MainWindowState.h"
#include "Prompts.h"
#include "Services.h"
#include "SessionMode.h"
#include "Tamrel.h"
#include "TransferControl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nv {

inline constexpr const char* AppTitle = "Norvane Firmware Management";
inline constexpr const char* HelpFileName = "Norvane Firmware Management.chm";
inline constexpr const char* BootIniName = "NorvaneKQBoot.INI";
inline constexpr const char* DefaultDataFileName = "Update.INI";
inline constexpr const char* DevStatusIniName = "DevStatus.INI";
inline constexpr const char* DevParamIniName = "DevParam.INI";
// The installation's settings beside the program (initial password, the
// parameter export format).
inline constexpr const char* kInstallIniName = "NorvaneKQInstall.INI";
inline constexpr const char* InitialPortSettings = "9600,n,8,1";
// The CP's parameter memory: 4096 bytes, read and written in 32-byte chunks.
inline constexpr int CpParamImageSize = 4096;

struct DeviceUpdateRecord {
    std::string CPU, File, SV, SA, EA;
};

struct AddressLimits {
    std::string cpu, low, high;
};

struct Geometry {
    int top = 0, left = 0, height = 0, width = 0;
};

enum SessionResult { srUpdateError = 0, srUpdated = 1, srNoAction = 2, srNoDevices = 3 };

template <typename T>
using PerDevice = std::array<T, kDeviceSlots>;

// ---------------------------------------------------------------- rooms

// Where the program's files are. Set at start from the program's folder;
// the data file's path and folder by Load File (session/).
struct Paths {
    std::string ExeDir; // no trailing separator
    std::string BootIniPath, DataFilePath, DevStatusIniPath, DevParamIniPath;
    std::string DataFileDir, LogFilePath, CompFilesDir;

    // The CP's defaults parameter file, a plain name in ExeDir: named by the
    // CP's section of the update description (the section check), the plan
    // file on resume, the defaults file search and the compile window.
    const std::string& CpDefaultsFile() const { return cpDefaultsFile_; }
    void SetCpDefaultsFile(std::string name) { cpDefaultsFile_ = std::move(name); }

private:
    std::string cpDefaultsFile_;
};

// The shell's settings (shell/): the boot INI, the port, the login.
struct ShellSettings {
    int AccessLevel = 0;
    int CommPort = 1;
    int Speed = 1;
    bool LoggedIn = false;
    bool PortDialogCancelled = true;
    bool FirstActivation = false;
    Geometry MainFormGeometry;
    int UsbAdapterPort = 0;
    // The boot INI's estimate of an update's length; the transfers add to it.
    int64_t UploadTimeEstimate = 0;
    // The boot INI's flash memory type: names the merge sections.
    std::string FlashMemType;
};

// What the loaded update description says, as its loader and its checks
// found it (images/, checks/).
struct DescriptionFacts {
    // The files and start addresses of the merge sections of the loaded
    // update data file, set by CheckMergeSections (images/), read by the merge.
    std::string MergeVoiceFile, MergeLfFile, MergeDfFile;
    uint32_t MergeLfAddress = 0;
    uint32_t MergeDfAddress = 0;
    // The form of the update data file its loader last read.
    int DataFileKind = 0;
    // The folder of the CP's parameter conversion information.
    std::string ConvInfoSection = "ConvInfo";
    bool CpDefaultsAvailable = false; // the CP's section names a defaults file
    bool CpDefaultsAllowed = false;   // the CP's firmware allows writing its parameter memory
};

// One device of the panel: its bus address, what it said of itself and what
// the update description and the plan say of it.
struct DeviceRecord {
    uint8_t address = 0;
    // The bus address as hex digits; the plan file keeps the keypads' entries
    // and restores them (with `address`) on resume.
    std::string addressText;
    AddressLimits addressLimits;
    std::string idText;
    std::string mode;
    std::string targetSV;
    std::string sectionSuffix;
    std::string statusText;
    DeviceUpdateRecord updateRecord;
    bool present = false;
    bool identical = false;
    bool hidden = false;
    bool active = false;            // answered the device scan of this connect
    bool activeAfterUpdate = false; // answered again after the update (the end of the session fills it)
};

// The panel: its devices by device index (0 = CP ... 18 = DF) and what holds
// for the whole panel.
struct PanelState {
    PerDevice<DeviceRecord> devices;
    bool NewCpFamily = false;
    bool GsmExpected = false;
    int PanelType = 0;
    int ExpectedDeviceCount = 0;
    // The device ID record read last (byte 11 hardware major, 12 minor).
    std::array<uint8_t, 15> LastDeviceId{};
    std::string LastDeviceIdText;
};

// How far the session has come (session/).
struct SessionState {
    bool HiddenUpdate = false;
    bool HiddenSession = false;
    bool DeviceProgrammed = false;
    bool UpdateDone = false;
    bool UpdateError = false;
    // The update run sent an erase to a device (or resumed a session that
    // had): a failed run must then keep its session files for the resume.
    bool SessionDevicesTouched = false;
    bool UpdateParamsOk = true;
    // What DevStatus.INI records under [Status] "Mode"; set through
    // SetSessionMode or SetSessionModeUnrecorded (session/SessionFiles.h).
    SessionModeState SessionMode;
    // A resumed bootload session runs (until the end of the session).
    bool ResumeSession = false;
    // A CP defaults file is to be written after the CP is programmed.
    bool CpDefaultsUploadPending = false;
};

// The CP's parameter memory as read, converted or loaded from a defaults
// file, and written back (session/CpParam*). A transfer worker fills or reads
// it while the main thread waits for its done flag.
struct CpParamState {
    std::array<uint8_t, CpParamImageSize> CpParamImage{};
    // The data bytes of the last parameter-memory read reply (worker thread).
    std::vector<uint8_t> EEReply;
    // A converted image waits in CpParamImage to be written after the CP was programmed.
    bool CpParamsConverted = false;
    // The defaults parameter set was written into the CP.
    bool CpDefaultsUploaded = false;
    // The versions of the last conversion of CpParamImage; the write-back asks
    // the conversion library for its notes on them.
    TamrelVersions conversion;
};

// The program's one image of a device's memory (images/, transfer/).
struct ImageState {
    ImageMemory buffer;
    ImageWork work{buffer.data()};
};

// The roads upward (docs/architecture.md) and what the update session needs
// of the shell above it. An unset entry is skipped.
struct ProgramServices {
    // The row setter of the device rows (enable the box, the edits follow its
    // tick). Unset, the plan applies that rule to the view itself.
    std::function<void(int index, bool enable)> setDeviceRow;
    DescriptionChecks descriptionChecks;
    PlanServices planServices;
    // The boot INI and the question whether to save the log.
    struct ShellHooks {
        std::function<void()> loadBootIni;
        std::function<bool()> saveBootIni;
        std::function<void()> saveLog;
    } shell;
};

class Program {
public:
    Program(Clock& clock, Prompts& prompts, std::string exeDir);
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // ---------------------------------------------------------------- seams
    Clock& clock;
    Prompts& prompts;
    MainWindowState view;
    Logger log;
    // The panel bus frame layer: receive buffer, last reply, frame state.
    bus::BusLink bus{clock};
    // Runs once per Pump after the posted log lines: processEvents in the
    // program, nothing (or a test's own step) in tests.
    std::function<void()> pumpHook;
    // The parameter-conversion library (LinkedTamrel in the program, a
    // scripted one in tests).
    Tamrel* tamrel = nullptr;
    // The block shared with a transfer thread: the set-up, the progress and
    // the outcome of a firmware or parameter-memory transfer.
    TransferControl Transfer;

    // Handle what is pending on the main thread once: posted log lines, then
    // the window system's events.
    void Pump();
    void AddLog(std::string_view text) { log.AddLog(text); }
    uint32_t TickCount() { return clock.TickCount(); }
    bool TimeElapsed(uint32_t start, int32_t ms) { return nv::TimeElapsed(clock, start, ms); }
    void DelayMs(int32_t ms) { nv::DelayMs(clock, ms); }
    MsgAnswer Message(const std::string& text, MsgButtons buttons = MsgButtons::Ok,
                      MsgIcon icon = MsgIcon::None)
    {
        return prompts.Ask(text, AppTitle, buttons, icon);
    }

    // Disable the window with an activity text; enable it again.
    void SetBusy(const std::string& text);
    void SetIdle();
    void DisableSystemMenu();
    void EnableSystemMenu();

    // ---------------------------------------------------------------- rooms
    Paths paths;
    ShellSettings settings;
    DescriptionFacts description;
    PanelState panel;
    SessionState session;
    CpParamState cpParams;
    ImageState image;
    ProgramServices services;
};

} // namespace nv
