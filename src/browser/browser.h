// The folder browser's handlers: keep the folder and file lists on the
// selected drive and folder.
#pragma once

#include "controls/browserlists.h"

namespace dorvella::browser {

class Browser {
public:
    Browser(const FileSystem& fs, DriveListBox& drive1, DirListBox& dir1, FileListBox& file1);

    void Drive1_Change();
    void Dir1_Change();

private:
    const FileSystem& fs_;
    DriveListBox& Drive1;
    DirListBox& Dir1;
    FileListBox& File1;
};

}  // namespace dorvella::browser
