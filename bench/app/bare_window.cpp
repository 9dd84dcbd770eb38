// The floor under the program's start-up time and memory: a Qt window of the
// program's size with GStreamer initialised, and nothing else. It paints its
// background and waits to be closed.
//   bare_window [--print-paint] [--playbin] [--timer]
// --print-paint prints the monotonic clock, in ms, at its first paint (to check
// first_paint against); --playbin also makes a playbin element, as a player
// must before it can open anything; --timer wakes up every 500 ms, as the
// program's tick does, and does nothing (the cost of the wake-up alone).
#include "app/layout.h"

#include <QApplication>
#include <QPaintEvent>
#include <QTimer>
#include <QWidget>

#include <gst/gst.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

class BareWindow : public QWidget {
public:
    explicit BareWindow(bool printPaint) : printPaint_(printPaint) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (printPaint_) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "painted at %.3f ms\n",
                         double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6);
            printPaint_ = false;
        }
    }

private:
    bool printPaint_;
};

}  // namespace

int main(int argc, char* argv[]) {
    bool printPaint = false, playbin = false, timer = false;
    for (int i = 1; i < argc; ++i) {
        printPaint = printPaint || std::strcmp(argv[i], "--print-paint") == 0;
        playbin = playbin || std::strcmp(argv[i], "--playbin") == 0;
        timer = timer || std::strcmp(argv[i], "--timer") == 0;
    }
    QApplication app(argc, argv);
    gst_init(nullptr, nullptr);
    GstElement* player = playbin ? gst_element_factory_make("playbin", nullptr) : nullptr;
    if (player != nullptr) gst_object_ref_sink(player);
    BareWindow window(printPaint);
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setFixedSize(dorvella::app::px(dorvella::app::kClientWidth),
                        dorvella::app::px(dorvella::app::kClientHeight));
    window.show();
    QTimer tick;
    tick.setTimerType(Qt::CoarseTimer);
    QObject::connect(&tick, &QTimer::timeout, &window, [] {});
    if (timer) tick.start(500);
    const int code = QApplication::exec();
    if (player != nullptr) gst_object_unref(player);
    return code;
}
