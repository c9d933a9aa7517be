// window_stall_bench: how long the window's event loop goes without running while the window
// drives a run whose copies move 1,000,000 rows each (the card category, its tables seeded to
// that size), against tdslite in-process. A 1 ms timer on the window's thread records the
// longest gap between its ticks; the same timer over the same time with the window idle is the
// baseline of this machine at this moment. Goal: a longest stall under 100 ms.
//
//   QT_QPA_PLATFORM=offscreen window_stall_bench [ROWS]

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "tests/support/AnsweringForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace qkq;

namespace {

// The longest time between two ticks of a 1 ms timer while `until` has not fired.
template<class Signal> qint64 longestStall(const typename QtPrivate::FunctionPointer<Signal>::Object *sender,
                                           Signal until)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(sender, until, &loop, &QEventLoop::quit);
    tick.start();
    loop.exec();
    return qMax(longest, clock.elapsed() - last);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    std::printf("seeding %lld rows per card table...\n", rows);
    std::fflush(stdout);
    testing_categories::CategoryRunFixture f(std::string(tdslite::fixtures::defaultSourceDatabase),
                                             std::string(tdslite::fixtures::defaultTargetDatabase),
                                             rows);
    testing_support::AnsweringForm form(f.windowFields(), db::ClientSettings {});
    form.show();
    form.chkKP->setChecked(true);

    QElapsedTimer runTime;
    runTime.start();
    QTimer::singleShot(0, form.btnStart, &QPushButton::click);
    const qint64 duringRun = longestStall(&form, &TForm2::runFinished);
    const qint64 runMs = runTime.elapsed();

    QTimer idle;
    idle.setSingleShot(true);
    idle.start(int(runMs));
    const qint64 baseline = longestStall(&idle, &QTimer::timeout);

    std::printf("card copies of %lld rows: run %lld ms, ended with status \"%s\"\n", rows, runMs,
                form.lbl3->text().toUtf8().constData());
    std::printf("longest event-loop stall: %lld ms during the run, %lld ms idle (baseline); "
                "goal under 100 ms\n",
                duringRun, baseline);
    return duringRun < 100 ? 0 : 1;
}
