// window_stall_bench: how long the window's event loop goes without running while the window
// drives a run whose copies move 1,000,000 rows each (the card category, its tables seeded to
// that size), against tdslite in-process. A 1 ms timer on the window's thread records the
// longest gap between its ticks; the same timer over the same time with the window idle is the
// baseline of this machine at this moment. Goal: a longest stall under 100 ms.
// First, the same measure while 检查 waits on a login to a server that accepts the connection and
// never answers, for three seconds, and then the time from 取消 to the window's control coming
// back (the login itself cannot be cancelled and is left to end on its own). Then while the CS
// field's drop-down list fills from a server holding 200 databases, ten of them source- or
// target-shaped and the others a few tables of something else.
//
//   QT_QPA_PLATFORM=offscreen window_stall_bench [ROWS]

#include "CategoryRunFixture.h"
#include "Scripts.h"
#include "tests/support/AnsweringForm.h"
#include "tests/support/LoopbackPort.h"
#include "ui/ReviewButtons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace qkq;

namespace {

// The longest time between two ticks of a 1 ms timer while `loop` runs; `onTick` is called at
// each tick.
qint64 longestStallIn(QEventLoop &loop, const std::function<void()> &onTick = {})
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
        if (onTick)
            onTick();
    });
    tick.start();
    loop.exec();
    return qMax(longest, clock.elapsed() - last);
}

// The same, until `until` fires.
template<class Signal>
qint64 longestStall(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal until)
{
    QEventLoop loop;
    QObject::connect(sender, until, &loop, &QEventLoop::quit);
    return longestStallIn(loop);
}

// The same, until `done` holds.
qint64 longestStallUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    return longestStallIn(loop, [&] {
        if (done())
            loop.quit();
    });
}

// Idle, as long as `milliseconds`: this machine's baseline at this moment.
qint64 idleStall(qint64 milliseconds)
{
    QTimer idle;
    idle.setSingleShot(true);
    idle.start(int(milliseconds));
    return longestStall(&idle, &QTimer::timeout);
}

// 检查 against a silent server: the longest stall while the login waits, and the time from 取消
// to the end of the check.
void checkAgainstASilentServer()
{
    testing::LoopbackPort silent(testing::LoopbackPort::Kind::Silent);
    db::ClientSettings client; // the shipped login time-out, 15 s
    testing_support::AnsweringForm form(ui::FieldDefaults {}, client);
    form.edtSqlAddress->setText(QStringLiteral("127.0.0.1,%1").arg(silent.port()));
    form.chkQY->setChecked(true);
    form.show();

    QTimer waited;
    waited.setSingleShot(true);
    waited.start(3000);
    QTimer::singleShot(0, form.review->btnCheck, &QPushButton::click);
    const qint64 duringLogin = longestStall(&waited, &QTimer::timeout);

    QElapsedTimer cancelTime;
    cancelTime.start();
    QTimer::singleShot(0, form.btnCancel, &QPushButton::click);
    const qint64 afterCancel = longestStall(&form, &TForm2::jobFinished);
    std::printf("检查 against a silent server: longest event-loop stall %lld ms over 3 s of login; "
                "取消 to the end of the check %lld ms (longest stall meanwhile %lld ms)\n",
                duringLogin, cancelTime.elapsed(), afterCancel);
    std::fflush(stdout);
}

// 200 databases: besides the fixture's two, four more of each shape and 190 of another system.
void createManyDatabases(tdslite::Backend &backend)
{
    using namespace tdslite::fixtures;
    for (int i = 1; i <= 4; ++i) {
        testing_categories::runScript(
            backend, schemaScript("停车场CS_分店" + std::to_string(i), sourceTables()));
        testing_categories::runScript(
            backend, schemaScript("停车场BS_分店" + std::to_string(i), targetTables()));
    }
    const std::vector<TableDefinition> otherSystem {
        parseTable("Orders",
                   "Id int NOT NULL PRIMARY KEY\nCustomer nvarchar(50)\nTotal decimal(12,2)"),
        parseTable("Customers", "Id int NOT NULL PRIMARY KEY\nName nvarchar(100)"),
        parseTable("AuditLog", "Id bigint NOT NULL PRIMARY KEY\nAt datetime\nWhat nvarchar(400)"),
    };
    for (int i = 1; i <= 190; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "业务库_%03d", i);
        testing_categories::runScript(backend, schemaScript(name, otherSystem));
    }
}

// Opens the CS field's list against the server of `f`, holding 200 databases: the longest stall
// from the click until the list shows them all, and the idle baseline over the same time.
qint64 databaseListOfManyDatabases(testing_categories::CategoryRunFixture &f)
{
    createManyDatabases(f.server.tdslite().backend());
    testing_support::AnsweringForm form(f.windowFields(), db::ClientSettings {});
    form.show();
    ui::DatabaseField &field = *form.edtCsDBName;

    QElapsedTimer fillTime;
    fillTime.start();
    QTimer::singleShot(0, &field, &ui::DatabaseField::showPopup);
    // Shown with the databases, not with the one row that says they are being read.
    const qint64 whileFilling
        = longestStallUntil([&] { return field.count() > 1 && field.view()->isVisible(); });
    const qint64 filledMs = fillTime.elapsed();
    const qint64 baseline = idleStall(filledMs);
    field.hidePopup();
    std::printf("database list of %d databases: shown filled %lld ms after the click; longest "
                "event-loop stall %lld ms while it filled, %lld ms idle (baseline); goal under "
                "100 ms\n",
                field.count(), filledMs, whileFilling, baseline);
    std::fflush(stdout);
    return whileFilling;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    checkAgainstASilentServer();
    qint64 whileListFills = 0;
    {
        testing_categories::CategoryRunFixture f(
            std::string(tdslite::fixtures::defaultSourceDatabase),
            std::string(tdslite::fixtures::defaultTargetDatabase));
        whileListFills = databaseListOfManyDatabases(f);
    }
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

    const qint64 baseline = idleStall(runMs);

    std::printf("card copies of %lld rows: run %lld ms, ended with status \"%s\"\n", rows, runMs,
                form.lbl3->text().toUtf8().constData());
    std::printf("longest event-loop stall: %lld ms during the run, %lld ms idle (baseline); "
                "goal under 100 ms\n",
                duringRun, baseline);
    return duringRun < 100 && whileListFills < 100 ? 0 : 1;
}
