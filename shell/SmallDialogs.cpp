/*
 * Logic behind the small dialogs: the version label and link targets, window centring, the Update
 * result dialog's activation and log saving, and a JPEG decoder. DecodeJpeg routes libjpeg's fatal
 * errors through a long jump back into itself, so bad data yields nullopt with libjpeg's message
 * instead of ending the process.
 */
#include "SmallDialogs.h"

#include "Shell.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <memory>

namespace nv {

std::optional<std::string> VersionLabelText(const std::string& productVersion)
{
    if (productVersion.empty())
        return std::nullopt;
    // Example: "1.0.1.0.2345" becomes "Version 1.0.1.0.23"; shorter versions are kept whole.
    return "Version " + productVersion.substr(0, 10);
}

std::string AboutLinkTarget(const std::string& caption, bool webLink)
{
    return webLink ? caption : "mailto:" + caption;
}

Point CenteredOver(const Geometry& g, int w, int h)
{
    // Integer division truncates toward zero: g at left 100 and width 801 with w 200 gives x = 100
    // + 601/2 = 400; a window larger than g gets a corner left of or above g.
    return {g.left + (g.width - w) / 2, g.top + (g.height - h) / 2};
}

std::string UpdateResultActivate(Program& p)
{
    // Complete means the update finished and reported no error; the button and the label follow
    // this same test.
    const bool complete = p.UpdateDone && !p.UpdateError;
    p.view.SetControlEnabled("BitBtnUpdate", complete);
    p.Pump();
    return complete ? kUpdateComplete : kUpdateFailed;
}

bool UpdateResultSaveLog(Program& p)
{
    FileDialogRequest r;
    r.title = "Save As";
    r.initialDir = p.ExeDir;
    r.fileName = "*.log";
    r.defaultExt = "log";
    r.filter = "Log files (*.log)";
    r.overwritePrompt = true;
    auto path = p.prompts.SaveFile(r);
    if (!path || path->empty())
        return false;
    return SaveLogTo(p, *path);
}

namespace {
// mgr must stay the first member: libjpeg hands back only the jpeg_error_mgr pointer, and
// OnJpegError casts it to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    // Returns into DecodeJpeg's setjmp with 1; libjpeg's default handler would end the process
    // instead.
    std::longjmp(err->jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Bounds each side, so the pixel buffer stays at most 8192 * 8192 * 3 bytes, about 201 MB.
constexpr JDIMENSION kMaxSide = 8192;
} // namespace

std::optional<RgbImage> DecodeJpeg(const std::string& bytes, std::string* error)
{
    jpeg_decompress_struct info{};
    JpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    err.mgr.emit_message = OnJpegMessage; // warnings (a short file) are not printed
    // Everything that must survive the long jump lives outside this frame's
    // registers: the image is built in `out`, allocated before setjmp.
    auto out = std::make_unique<RgbImage>();
    // Reached a second time only through OnJpegError; the decompressor is destroyed here because
    // the normal path below was abandoned midway.
    if (setjmp(err.jump)) {
        if (error)
            *error = err.message;
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    if (bytes.empty()) {
        if (error)
            *error = "empty file";
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    // Asks libjpeg to convert to RGB; the check below still refuses any output that is not three
    // components per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_width > kMaxSide || info.output_height > kMaxSide || info.output_components != 3) {
        if (error)
            *error = "picture too large or not RGB";
        jpeg_destroy_decompress(&info);
        return std::nullopt;
    }
    out->width = int(info.output_width);
    out->height = int(info.output_height);
    out->pixels.resize(size_t(out->width) * size_t(out->height) * 3);
    // jpeg_read_scanlines advances output_scanline, so each pass writes the next row at its offset
    // of width * 3 bytes.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out->pixels.data() + size_t(info.output_scanline) * size_t(out->width) * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return std::move(*out);
}

} // namespace nv
