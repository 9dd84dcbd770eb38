// The player's video: the engine's last frame, scaled to fit with its shape
// kept, on black. The engine scales the frames to this area's size in device
// pixels, so they are drawn one to one; a frame of another size (while the
// area is resized) is scaled here.
#pragma once

#include <QWidget>

namespace dorvella::player {

class Engine;

class VideoView : public QWidget {
public:
    VideoView(Engine& engine, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QSize devicePixels() const;

    Engine& engine_;
};

}  // namespace dorvella::player
