// The playlist's handlers: add the picked file, clear, and name the selected
// entry in the tooltip. The names live in List1, the full paths at the same
// index in the hidden List2.
#pragma once

#include "core/faces.h"

#include <cstdint>

namespace dorvella::playlist {

class Playlist {
public:
    Playlist(ListFace& file1, FolderFace& dir1, ListFace& list1, ListFace& list2);

    void File1_Click();
    void Label1_DblClick();
    void List1_MouseDown();

    std::int16_t nextSlot() const { return nextSlot_; }
    bool listCleared() const { return listCleared_; }

    // The last index a 16-bit slot can take.
    static constexpr int kLastSlot = 32767;

private:
    ListFace& File1;
    FolderFace& Dir1;
    ListFace& List1;
    ListFace& List2;

    std::int16_t nextSlot_ = 0;
    bool listCleared_ = false;
};

}  // namespace dorvella::playlist
