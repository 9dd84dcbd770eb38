#include "layout.h"

#include <cstring>
#include <stdexcept>

namespace dorvella::app {

QString startCaption(const ControlDesign& c) {
    const QString caption = QString::fromUtf8(c.caption);
    if (std::strcmp(c.name, "Label2") == 0) return caption + QString::fromUtf8(kWebAddress);
    if (std::strcmp(c.name, "Label3") == 0) return caption + QString::fromUtf8(kEmailAddress);
    return caption;
}

const ControlDesign& design(const char* name) {
    for (const ControlDesign& c : kControls)
        if (std::strcmp(c.name, name) == 0) return c;
    throw std::out_of_range(name);
}

}  // namespace dorvella::app
