// The warning beside the window when the end-of-playlist command failed.
#pragma once

#include "playthrough/end_action.h"

#include <QWidget>

namespace dorvella::app {

class EndFailureBox final : public playthrough::FailureNotice {
public:
    explicit EndFailureBox(QWidget& window) : window_(window) {}

    void show(const QString& message, std::function<void()> closed) override;

private:
    QWidget& window_;
};

}  // namespace dorvella::app
