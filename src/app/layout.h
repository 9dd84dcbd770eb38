// The window's design-time description: every control with its kind,
// container, caption, tooltip, place and size (twips), keyboard order and
// start state. The window is built from this table and nothing else.
#pragma once

#include <QRect>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace dorvella::app {

enum class Kind {
    ListBox,
    Frame,
    OptionButton,
    Timer,
    FolderList,
    FileList,
    DriveList,
    Player,
    Label,
    Image
};
enum class Pointer { Arrow, Hand };

struct ControlDesign {
    const char* name;
    Kind kind;
    const char* container;  // "" for the window itself
    const char* caption;    // caption, or the picture's resource for images
    const char* toolTip;
    int left, top, width, height;  // twips, from the container's client area
    int tabIndex;                  // -1: no place in the keyboard order
    bool visible;
    Pointer pointer;
    const char* accessibleName;   // for a control without a caption of its own
    const char* captionEnd = "";  // added to the caption at start: the contact lines' addresses
};

inline constexpr int kTwipsPerPixel = 15;
// Twips to logical pixels, to the nearest pixel; Qt scales them on high-DPI screens.
constexpr int px(int twips) {
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}
inline QRect pixelRect(const ControlDesign& c) {
    return {px(c.left), px(c.top), px(c.width), px(c.height)};
}

inline constexpr const char* kTitle = "Dorvella";
inline constexpr int kClientWidth = 6465;   // 431 px
inline constexpr int kClientHeight = 9810;  // 654 px
inline constexpr int kTimerInterval = 500;  // milliseconds

// The maker's contact lines; one place for the addresses until the project has its own.
inline constexpr const char* kWebAddress = "www.example.org";
inline constexpr const char* kEmailAddress = "info@example.org";

// In creation order.
inline constexpr std::array<ControlDesign, 20> kControls{{
    {"List2", Kind::ListBox, "", "", "", 6600, 3615, 3465, 2010, 13, false, Pointer::Arrow,
     "Playlist paths"},
    {"List1", Kind::ListBox, "", "", "", 2805, 6255, 3465, 2010, 8, true, Pointer::Arrow,
     "Playlist"},
    {"Frame1", Kind::Frame, "", "Select App action at the End", "", 330, 8730, 5880, 735, 4, true,
     Pointer::Arrow, ""},
    {"Option3", Kind::OptionButton, "Frame1", "Do nothing", "", 4230, 330, 1095, 210, 7, true,
     Pointer::Arrow, ""},
    {"Option2", Kind::OptionButton, "Frame1", "Reboot", "", 435, 330, 1095, 195, 6, true,
     Pointer::Arrow, ""},
    {"Option1", Kind::OptionButton, "Frame1", "Shutdown", "", 2332, 330, 1095, 210, 5, true,
     Pointer::Arrow, ""},
    {"Timer1", Kind::Timer, "", "", "", 0, 0, 0, 0, -1, true, Pointer::Arrow, ""},
    {"Dir1", Kind::FolderList, "", "", "", 150, 2115, 2310, 3240, 2, true, Pointer::Arrow,
     "Folders"},
    {"File1", Kind::FileList, "", "", "", 150, 5445, 2340, 2820, 1, true, Pointer::Arrow,
     "Media files"},
    {"Drive1", Kind::DriveList, "", "", "", 150, 1710, 2340, 315, 0, true, Pointer::Arrow,
     "Drives"},
    {"wmp", Kind::Player, "", "", "", 2520, 2715, 3765, 3180, 15, true, Pointer::Arrow,
     "Media player"},
    {"Label5", Kind::Label, "", "Help", "", 5535, 720, 330, 195, 14, true, Pointer::Hand, ""},
    {"Image3", Kind::Image, "", ":/pictures/help32.png", "", 5505, 240, 480, 480, -1, true,
     Pointer::Hand, "Help"},
    {"Label4", Kind::Label, "", "Select Media File(s)", "", 690, 8355, 1380, 195, 12, true,
     Pointer::Arrow, ""},
    {"Label3", Kind::Label, "", "Email: ", "", 4050, 9540, 2040, 195, 11, true, Pointer::Arrow, "",
     kEmailAddress},
    {"Label2", Kind::Label, "", "Visit us: ", "", 390, 9510, 2040, 195, 10, true, Pointer::Arrow,
     "", kWebAddress},
    {"Image1", Kind::Image, "", ":/pictures/logo.gif", "", 2520, 1680, 3750, 900, -1, true,
     Pointer::Arrow, "Maker's logo"},
    {"Image2", Kind::Image, "", ":/pictures/banner.gif", "", 1035, 75, 3945, 1395, -1, true,
     Pointer::Arrow, "Dorvella"},
    {"Label1", Kind::Label, "", "Dbl Click to Clear Selected List",
     "Double Click to Clear Selected List", 3390, 8370, 2190, 195, 9, true, Pointer::Hand, ""},
    {"LblPS", Kind::Label, "", "Duration/ Status", "Shows Duration / Status of Media File", 3840,
     6480, 1170, 195, 3, true, Pointer::Arrow, ""},
}};

// The caption a control shows at start.
inline QString startCaption(const ControlDesign& c) {
    return QString::fromUtf8(c.caption) + QString::fromUtf8(c.captionEnd);
}

// The design of the control named `name`, which the table holds.
inline const ControlDesign& design(std::string_view name) {
    for (const ControlDesign& c : kControls)
        if (name == c.name) return c;
    throw std::out_of_range("no control of that name in the layout");
}

}  // namespace dorvella::app
