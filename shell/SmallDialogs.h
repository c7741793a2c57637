// The logic of the small dialogs: About, the splash, the Communication
// error dialog and the Update result dialog.
#pragma once

#include "Program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nv {

inline constexpr const char* kAboutVersionDesign = "Version 1.0.1.0";
inline constexpr const char* kCommErrorLine1 = "Wrong Connection with Tarvix module.";
inline constexpr const char* kCommErrorLine2 = "Solve the problem and try to connect again.";
inline constexpr const char* kUpdateComplete = "Update complete.";
inline constexpr const char* kUpdateFailed = "Update failed.";
inline constexpr const char* kSplashPictureName = "NorvaneKQLogo.jpg";

// "Version " + the first ten characters of the product version; nullopt
// when there is no version (the label keeps its text).
std::optional<std::string> VersionLabelText(const std::string& productVersion);

// What a click on a link label of the About box opens: the web address as it
// stands, every other link (a mail address) with "mailto:" in front.
std::string AboutLinkTarget(const std::string& caption, bool webLink);

// Top-left corner that centres a w x h window over `g` (÷ truncating).
struct Point {
    int x = 0, y = 0;
};
Point CenteredOver(const Geometry& g, int w, int h);

// The Update result dialog on activation: its label text; enables the main
// window's "Update" button after a complete update, disables it otherwise.
std::string UpdateResultActivate(Program& p);
// "Save Log File": asks for a file in the program's folder and saves the log
// memo there. False when nothing was saved.
bool UpdateResultSaveLog(Program& p);

// A decoded picture: 8-bit RGB, rows top to bottom.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // width * height * 3
};
// Decodes a JPEG with libjpeg; nullopt (with the reason) for data that is not
// a JPEG it can read.
std::optional<RgbImage> DecodeJpeg(const std::string& bytes, std::string* error = nullptr);

} // namespace nv
