// The cost of painting one video frame as the player's video area does: a
// 640 x 360 frame drawn one to one onto a window's backing store (32-bit,
// premultiplied, as Qt's raster windows keep it). In the format the video sink
// hands frames in (BGRx, QImage::Format_RGB32) against the one it handed
// before (RGBx, QImage::Format_RGBX8888), which Qt converts pixel by pixel on
// every paint.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;

QImage frameIn(QImage::Format format) {
    QImage frame(kWidth, kHeight, format);
    // Not one colour: a gradient, so nothing can take a shortcut.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) frame.setPixelColor(x, y, QColor(x % 256, y % 256, 128));
    return frame;
}

void paint(benchmark::State& state, QImage::Format format) {
    const QImage frame = frameIn(format);
    QImage backingStore(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&backingStore);
        painter.fillRect(backingStore.rect(), Qt::black);
        painter.drawImage(QRect(0, 0, kWidth, kHeight), frame);
        painter.end();
        benchmark::DoNotOptimize(backingStore.constBits());
    }
}

void framesAsBGRx(benchmark::State& state) {
    paint(state, QImage::Format_RGB32);
}
void framesAsRGBxBefore(benchmark::State& state) {
    paint(state, QImage::Format_RGBX8888);
}

}  // namespace

BENCHMARK(framesAsBGRx)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(framesAsRGBxBefore)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
BENCHMARK_MAIN();
