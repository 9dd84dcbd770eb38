#include "browser.h"

namespace dorvella::browser {

Browser::Browser(const FileSystem& fs, DriveListBox& drive1, DirListBox& dir1, FileListBox& file1)
    : fs_(fs), Drive1(drive1), Dir1(dir1), File1(file1) {}

void Browser::Drive1_Change() {
    // An unreachable drive hides the folder list; every failing statement goes
    // on with the next one, and nothing is shown to the user.
    const auto trap = [this](const RuntimeError& error) {
        if (error.number() == err::kDeviceUnavailable) Dir1.setVisible(false);
    };
    trapped([&] { fs_.changeDrive(Drive1.drive()); }, trap);
    trapped([&] { Dir1.setVisible(true); }, trap);
    trapped([&] { Dir1.setPath(Drive1.drive()); }, trap);
    trapped([&] { Dir1_Change(); }, trap);
}

void Browser::Dir1_Change() {
    File1.setPath(Dir1.path());
}

}  // namespace dorvella::browser
