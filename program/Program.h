// The program-wide state and the seams every subsystem works through. One
// Program exists for the life of the application (one per test); the logic
// of every subsystem takes it by reference and runs on the main thread,
// except where a function says otherwise.
#pragma once

#include "BusLink.h"
#include "Clock.h"
#include "Devices.h"
#include "Log.h"
#include "MainWindowState.h"
#include "Prompts.h"
#include "Services.h"
#include "SessionMode.h"
#include "TransferControl.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace nv {

class Tamrel;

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
inline constexpr int DefaultPacketSize = 64;
// The firmware image: image addresses 0 to FirmwareImageLastAddress.
inline constexpr uint32_t FirmwareImageSize = 0x800000;
inline constexpr uint32_t FirmwareImageLastAddress = FirmwareImageSize - 1;
// The CP's parameter memory: 4096 bytes, read and written in 32-byte chunks.
inline constexpr int CpParamImageSize = 4096;

// FirmwareImageSize bytes of zeroed memory for a firmware image, mapped on
// first touch (large pages where the system offers them); given back when
// destroyed. Not copyable.
class ImageMemory {
public:
    ImageMemory();
    ~ImageMemory();
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;
    uint8_t* data() const { return data_; }
    static constexpr size_t size() { return FirmwareImageSize; }
    uint8_t& operator[](size_t i) const { return data_[i]; }

private:
    uint8_t* data_;
};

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

    // ---------------------------------------------------------------- paths
    std::string ExeDir; // no trailing separator
    std::string BootIniPath, DataFilePath, DevStatusIniPath, DevParamIniPath;
    std::string DataFileDir, LogFilePath, CompFilesDir, FlashMemType, CpDefaultsFile;

    // ---------------------------------------------------------------- settings
    int AccessLevel = 0;
    int CommPort = 1;
    int Speed = 1;
    bool LoggedIn = false;
    bool PortDialogCancelled = true;
    bool FirstActivation = false;
    Geometry MainFormGeometry;
    int UsbAdapterPort = 0;
    int64_t UploadTimeEstimate = 0;

    // ---------------------------------------------------------------- devices
    PerDevice<uint8_t> DeviceAddress{};
    PerDevice<AddressLimits> DeviceAddressLimits;
    PerDevice<std::string> DeviceIdText;
    std::string LastDeviceIdText;
    PerDevice<std::string> DeviceMode;
    PerDevice<std::string> DeviceTargetSV;
    PerDevice<std::string> DeviceSectionSuffix;
    PerDevice<std::string> DeviceStatusText;
    PerDevice<DeviceUpdateRecord> DeviceUpdateRecords;
    PerDevice<bool> DevicePresent{};
    PerDevice<bool> DeviceIdentical{};
    PerDevice<bool> DeviceHidden{};
    std::string ConvInfoSection = "ConvInfo";
    int PacketSize = DefaultPacketSize;

    // ---------------------------------------------------------------- session
    bool HiddenUpdate = false;
    bool HiddenSession = false;
    bool DeviceProgrammed = false;
    bool UpdateDone = false;
    bool UpdateError = false;
    // The update run sent an erase to a device (or resumed a session that
    // had): a failed run must then keep its session files for the resume.
    bool SessionDevicesTouched = false;
    bool UpdateParamsOk = true;
    bool NewCpFamily = false;
    bool GsmExpected = false;
    int PanelType = 0;
    int CurrentDevice = 0;
    int ExpectedDeviceCount = 0;
    int DataFileKind = 0;
    // What DevStatus.INI records under [Status] "Mode"; set through
    // SetSessionMode or SetSessionModeUnrecorded (session/SessionFiles.h).
    SessionModeState SessionMode;

    // ---------------------------------------------------------------- identity and description checks
    // The device ID record read last (byte 11 hardware major, 12 minor).
    std::array<uint8_t, 15> LastDeviceId{};
    // Answered the device scan of this connect.
    PerDevice<bool> DeviceActive{};
    bool CpDefaultsAvailable = false; // the CP's section names a defaults file
    bool CpDefaultsAllowed = false;   // the CP's firmware allows writing its parameter memory
    // The check before programming: the device's addresses and transfer sizes.
    int32_t CheckedStartAddress = 0;
    int32_t CheckedEndAddress = 0;
    int BlockSize = 8;

    // ---------------------------------------------------------------- update plan
    // The bus address of each device as hex digits; the plan file keeps the
    // keypads' entries and restores them (with DeviceAddress) on resume.
    PerDevice<std::string> DeviceAddressText;
    // The CP versions handed to the conversion library: "S" + five version
    // characters, zero-filled and zero-terminated.
    std::array<char, 10> ConvSourceVersion{};
    std::array<char, 10> ConvTargetVersion{};
    // The row setter of the device rows (enable the box, the edits follow its
    // tick). Unset, the plan applies that rule to the view itself.
    std::function<void(int index, bool enable)> setDeviceRow;
    DescriptionChecks descriptionChecks;
    PlanServices planServices;

    // ---------------------------------------------------------------- firmware image
    // The program's one image of a device's memory (images/). ImageData points
    // at the current image: ImageBuffer, or another buffer of FirmwareImageSize
    // bytes while a merge converts into its own.
    ImageMemory ImageBuffer;
    uint8_t* ImageData = ImageBuffer.data();
    int ImageKind = 0; // 0 code image, 1 flat data image
    int CpuIndex = 0;  // processor of the image being prepared
    uint32_t LastImageAddress = FirmwareImageLastAddress;
    // The range and outcome of the firmware transfer (transfer/).
    TransferControl Transfer;

    // ---------------------------------------------------------------- CP parameter memory
    // The panel's parameter memory as read, converted or loaded from a
    // defaults file, and written back (session/CpParam*). A transfer worker
    // fills or reads it while the main thread waits for its done flag.
    std::array<uint8_t, CpParamImageSize> CpParamImage{};
    // The data bytes of the last parameter-memory read reply (worker thread).
    std::vector<uint8_t> EEReply;
    // A converted image waits in CpParamImage to be written after the CP was programmed.
    bool CpParamsConverted = false;
    // The defaults parameter set was written into the CP.
    bool CpDefaultsUploaded = false;
    // Answered again after the update (the end of the session fills it).
    PerDevice<bool> DeviceActiveAfterUpdate{};

    // ---------------------------------------------------------------- 2WP merge
    // The files and start addresses of the merge sections of the loaded
    // update data file, set by CheckMergeSections (images/), read by the merge.
    std::string MergeVoiceFile, MergeLfFile, MergeDfFile;
    uint32_t MergeLfAddress = 0;
    uint32_t MergeDfAddress = 0;

    // Closing the program from logic (a cancelled start): the window does it.
    std::function<void()> closeMainWindow;

    // What the update session needs of the shell above it: the boot INI and
    // the question whether to save the log. An unset entry is skipped.
    struct ShellHooks {
        std::function<void()> loadBootIni;
        std::function<bool()> saveBootIni;
        std::function<void()> saveLog;
    } shell;
    // A resumed bootload session runs (until the end of the session).
    bool ResumeSession = false;
    // A CP defaults file is to be written after the CP is programmed.
    bool CpDefaultsUploadPending = false;
};

} // namespace nv
