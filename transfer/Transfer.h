// Firmware transfers: the block programmer (TUpLoad, every processor but
// FUJITSU) and the direct S-record transfer (mTUpLoad, FUJITSU). Both send
// the image that the image preparation (ImagePrep.h) put into
// Program::ImageData, with the range in Program::Transfer, the sizes in
// Program::BlockSize / PacketSize, and the device's address in
// Program::bus.FrameDestination.
//
// The main-thread functions (UploadImage, RunDirectUpload) start one worker
// thread, wait for it while pumping events, move the progress bar every
// 100 ms and return the worker's result. The worker sends program blocks with
// SendFrameWaitAck, writes Transfer.TransferProgress, and publishes its result
// through Transfer.Finish; it touches no window state (its log lines are
// posted to the main thread).
#pragma once

#include "Program.h"

#include <cstdint>
#include <thread>

namespace nv {

// Log lines of the transfers' own checks.
// A block whose address does not fit the address bytes of its frame.
inline constexpr const char* kLogBlockAddressRange = "Block address out of range: ";
// The worker thread could not be started.
inline constexpr const char* kLogTransferThreadFailed = "Cannot start the transfer thread: ";

// ---------------------------------------------------------------- block programmer

// The walk range of the current image: first address, end address E (an
// image byte at a takes part while a <= E) and the limit (the walk goes on
// while the next position plus BlockSize is at most the limit, for a flat
// image while the position is below it).
struct WalkRange {
    uint32_t first = 0;
    uint32_t end = 0;
    uint32_t limit = 0;
};
WalkRange ScaleAddressRange(const Program& p);

// PIC16, NAND128W3A and S25FL0XX: two-byte words, halved block addresses.
bool IsWordProcessor(int cpuIndex);
// LPC2387 and LPC1768: one row per frame, in windows.
bool IsWindowProcessor(int cpuIndex);

// Main thread: runs one transfer of the current image; true when every block
// was acknowledged. Adds to Program::UploadTimeEstimate.
bool UploadImage(Program& p);
// The number of rows the transfer will send (the walk without sending).
int CountBlocks(Program& p);
// The worker's transfer; ends with Transfer.Finish.
void UploadBlocks(Program& p);
// Gathers the next block at `position` into bus.BlockBuffer; returns the
// rows gathered, `skip` the rows to pass over when none was.
int FillBlock(Program& p, uint32_t position, uint32_t end, int& skip);
// The window walk of LPC2387 and LPC1768.
int CountNonBlankRows(const Program& p, uint32_t position, uint32_t end);
void FillRowBlock(Program& p, uint32_t position, uint32_t end);
// Sends `length` bytes of bus.BlockBuffer as one program block at image
// address `address` (halved for word processors' code images).
bool SendProgramBlock(Program& p, uint32_t address, int length);
// What one transfer adds to UploadTimeEstimate (STM32: the bytes it sends).
int64_t UploadTimeEstimateStep(const Program& p);

// One transfer worker: runs `body` on its own thread once. The owner waits
// for the done flag of the transfer block and then joins it.
class TransferWorker {
public:
    TransferWorker(Program& p, void (*body)(Program&)) : p_(p), body_(body) {}
    ~TransferWorker() { Join(); }
    TransferWorker(const TransferWorker&) = delete;
    TransferWorker& operator=(const TransferWorker&) = delete;
    // False (with the reason logged) when the thread cannot be created.
    bool Start();
    void Join();
    // Main thread: start, wait for the done flag while pumping events, join.
    bool Run();

private:
    Program& p_;
    void (*body_)(Program&);
    std::thread thread_;
};

// The block programmer's thread: runs UploadBlocks.
class TUpLoad : public TransferWorker {
public:
    explicit TUpLoad(Program& p) : TransferWorker(p, UploadBlocks) {}
};

// ---------------------------------------------------------------- direct S-record transfer

// Main thread: runs one direct transfer of the current image; true when every
// block was acknowledged.
bool RunDirectUpload(Program& p);
int CountImageBlocks(Program& p);
void SendImageBlocks(Program& p);
// Packs the next block from image offset `offset` into bus.BlockBuffer
// (bytes below `length` only); returns the rows packed.
int PackImageBlocks(Program& p, uint32_t offset, uint32_t length);
// Sends `length` bytes of bus.BlockBuffer at device address base + offset.
bool SendImageFrame(Program& p, uint32_t base, uint32_t offset, int length);

// The direct S-record transfer's thread: runs SendImageBlocks.
class mTUpLoad : public TransferWorker {
public:
    explicit mTUpLoad(Program& p) : TransferWorker(p, SendImageBlocks) {}
};

} // namespace nv
