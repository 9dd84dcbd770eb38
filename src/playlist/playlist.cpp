#include "playlist.h"

#include "core/runtime.h"
#include "platform/drives.h"

namespace dorvella::playlist {

Playlist::Playlist(ListFace& file1, FolderFace& dir1, ListFace& list1, ListFace& list2)
    : File1(file1), Dir1(dir1), List1(list1), List2(list2) {}

void Playlist::File1_Click() {
    const QString name = File1.list(File1.listIndex());
    if (listCleared_) {
        listCleared_ = false;
        nextSlot_ = 0;
    }
    // A full playlist keeps every entry as it was rather than overwrite the last one.
    if (List1.listCount() > kLastSlot) raiseError(err::kOverflow);
    List1.setList(nextSlot_, name);
    List2.setList(nextSlot_, Dir1.path() + platform::separator() + name);
    nextSlot_ = add16(nextSlot_, 1);
}

void Playlist::Label1_DblClick() {
    List1.clearEntries();
    listCleared_ = true;
}

void Playlist::List1_MouseDown() {
    List1.setToolTipText(List1.list(List1.listIndex()));
}

}  // namespace dorvella::playlist
