/*
 * Gives the caption a control shows at start: the table's caption, with the web address added for
 * Label2 and the email address for Label3.
 */
#include "layout.h"

#include <cstring>

namespace dorvella::app {

QString startCaption(const ControlDesign& c) {
    const QString caption = QString::fromUtf8(c.caption);
    if (std::strcmp(c.name, "Label2") == 0) return caption + QString::fromUtf8(kWebAddress);
    if (std::strcmp(c.name, "Label3") == 0) return caption + QString::fromUtf8(kEmailAddress);
    return caption;
}

}  // namespace dorvella::app
