// Times the window's synchronous repaints, one by one: the step counter (ShowStep) and a map cell
// (DrawCell), each of which must be on screen before the call returns. Run under a real X server
// (Xvfb will do) by hand. QT_XCB_NO_MITSHM=1 is set as the window program sets it; with the
// argument "shm" it is left unset, to measure Qt's default shared-memory path.

#include "ui/main_window.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

template <class Call> double MedianMicroseconds(int count, Call &&call)
{
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        call(i);
        times.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const bool shm = argc > 1 && std::string(argv[1]) == "shm";
    if (shm)
        qunsetenv("QT_XCB_NO_MITSHM");
    else
        qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    korvane::ui::TForm1 form;
    form.show();
    QElapsedTimer waited;
    waited.start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    const double step = MedianMicroseconds(2500, [&](int i) { form.ShowStep(i); });
    const double cell =
        MedianMicroseconds(3025, [&](int i) { form.DrawCell((i - 1) / 55 + 1, (i - 1) % 55 + 1); });
    std::printf("platform %s, %s, exposed %d\n", qPrintable(QApplication::platformName()),
        shm ? "shared-memory images" : "QT_XCB_NO_MITSHM=1", form.windowHandle()->isExposed());
    std::printf("median ShowStep repaint: %.1f us\nmedian DrawCell repaint: %.1f us\n", step, cell);
    return 0;
}
