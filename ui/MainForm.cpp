#include "MainForm.h"

#include "ConfirmationDialog.h"
#include "DatabaseField.h"
#include "DatabaseLists.h"
#include "DialogButtons.h"
#include "ReviewButtons.h"
#include "RunLogPane.h"
#include "RunProgressView.h"
#include "TextFit.h"
#include "migration/Run.h"
#include "migration/RunThread.h"
#include "migration/catalogue/StandardCatalogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include <array>
#include <tuple>
#include <utility>

namespace {

constexpr int clientWidth = 777;
constexpr int clientHeight = 584;
constexpr int connectionPanelHeight = 145;
constexpr int statusLineHeight = 14;

const auto windowCaption = QStringLiteral("迁库桥 V1.0");
const auto quitDuringRunText = QStringLiteral("正在导入数据，是否取消导入并退出？");
const auto deletionNote = QStringLiteral(
    "注：数据导入时，会先删除原来的数据。例：会先删除BS中的人事资料，再从CS中插入人事资料到BS中");

// The design's font, Tahoma. Where it is not installed (Linux), the application's font family
// stands in: asked for by name, a missing family is looked up again through the system's
// substitutes and fallbacks for every size and script, which costs start-up time and ends in the
// same default family.
QFont designFont(int pixelSize)
{
    static const bool tahomaInstalled = QFontDatabase::hasFamily(QStringLiteral("Tahoma"));
    QFont font = tahomaInstalled ? QFont(QStringLiteral("Tahoma")) : QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

QFrame *makePanel(QWidget *parent)
{
    auto *panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    return panel;
}

constexpr QSize fieldSize(263, 22);

QLineEdit *makeEdit(QWidget *parent, const QString &text, QPoint topLeft)
{
    auto *edit = new QLineEdit(text, parent);
    edit->setGeometry(QRect(topLeft, fieldSize));
    return edit;
}

// Which check box stands for which category of the catalogue.
constexpr std::array<std::pair<qkq::CategoryId, QCheckBox * TForm2::*>, 6> categoryBoxes = {{
    {qkq::CategoryId::Personnel, &TForm2::chkRS},
    {qkq::CategoryId::Cards, &TForm2::chkKP},
    {qkq::CategoryId::MonthlyFees, &TForm2::chkYKJF},
    {qkq::CategoryId::TempFees, &TForm2::chkLSCJF},
    {qkq::CategoryId::Areas, &TForm2::chkQY},
    {qkq::CategoryId::InLot, &TForm2::chkCNCL},
}};

} // namespace

TForm2::TForm2(const qkq::ui::FieldDefaults &defaults,
               const qkq::db::ClientSettings &clientSettings, const qkq::RecordPlace &recordPlace,
               QWidget *parent)
    : TForm2(defaults, std::make_unique<qkq::Connections>(clientSettings), recordPlace, parent)
{ }

TForm2::TForm2(const qkq::ui::FieldDefaults &defaults,
               std::unique_ptr<qkq::Connections> connections, const qkq::RecordPlace &recordPlace,
               QWidget *parent)
    : QWidget(parent), connections_(std::move(connections))
{
    setWindowTitle(windowCaption);
    setFont(designFont(11));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    buildConnectionPanel(defaults);
    buildCategoryPanel();
    chainTabOrder();
    nameControls();

    resize(clientWidth, clientHeight);
    // Every control keeps its place as the window grows; a window smaller than the layout would
    // hide 开始导入 and the log.
    setMinimumSize(clientWidth, clientHeight);
    arrangePanels();
    if (const QScreen *desktop = screen())
        move(desktop->availableGeometry().center() - rect().center());

    review = new qkq::ui::ReviewButtons(pnl2);
    jobs_ = std::make_unique<qkq::RunThread>(*this, *connections_, qkq::standardCatalogue(),
                                             recordPlace);

    connect(btnStart, &QPushButton::clicked, this, &TForm2::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TForm2::btnCancelClick);
    connect(review->btnCheck, &QPushButton::clicked, this,
            [this] { startJob(qkq::JobKind::Check); });
    connect(review->btnSql, &QPushButton::clicked, this,
            [this] { startJob(qkq::JobKind::Preview); });
    connect(log, &qkq::ui::RunLogPane::saveFailed, this, &TForm2::showMessage);
    databaseLists_ = std::make_unique<qkq::ui::DatabaseLists>(
        connections_->settings(),
        qkq::ui::DatabaseLists::Fields {*edtSqlAddress, *edtUserNo, *edtPsw, *edtCsDBName,
                                        *edtBsDBName});
    connect(databaseLists_.get(), &qkq::ui::DatabaseLists::statusChanged, this, &TForm2::setStatus);
    connect(databaseLists_.get(), &qkq::ui::DatabaseLists::failed, this, &TForm2::showMessage);
    connect(jobs_.get(), &qkq::RunThread::finished, this, &TForm2::jobEnded);
    for (const auto &[category, box] : categoryBoxes)
        connect(this->*box, &QCheckBox::toggled, this,
                [this, category = category](bool ticked) { categoryToggled(category, ticked); });
}

// A job still going when the window goes (the program is quitting) is cancelled, and its
// rollback is waited for, answering its calls meanwhile, before the connections go with the
// window. An abandoned login is not waited for.
TForm2::~TForm2()
{
    quitAfterRun_ = true;
    // The job's end is no longer the window's to handle: it would close and signal from a window
    // half destroyed.
    disconnect(jobs_.get(), nullptr, this, nullptr);
    jobs_.reset();
}

void TForm2::buildConnectionPanel(const qkq::ui::FieldDefaults &defaults)
{
    pnl1 = makePanel(this);
    grp2 = new QGroupBox(QStringLiteral("CS数据库信息"), pnl1);
    grp2->setFont(designFont(12));

    lbl11 = new QLabel(QStringLiteral("SQL服务器地址"), grp2);
    lbl15 = new QLabel(QStringLiteral("CS数据库名称"), grp2);
    lbl16 = new QLabel(QStringLiteral("用户名"), grp2);
    lbl17 = new QLabel(QStringLiteral("密码"), grp2);
    lbl1 = new QLabel(QStringLiteral("BS数据库名称"), grp2);

    edtSqlAddress = makeEdit(grp2, defaults.sqlAddress, {104, 31});
    edtCsDBName = new qkq::ui::DatabaseField(defaults.csDbName, grp2);
    edtCsDBName->setGeometry(QRect(QPoint(480, 32), fieldSize));
    edtPsw = makeEdit(grp2, defaults.password, {104, 107});
    edtPsw->setEchoMode(QLineEdit::Password);
    edtUserNo = makeEdit(grp2, defaults.userNo, {104, 69});
    edtBsDBName = new qkq::ui::DatabaseField(defaults.bsDbName, grp2);
    edtBsDBName->setGeometry(QRect(QPoint(480, 69), fieldSize));

    // Each caption's design place, which its text may outgrow leftwards and in height.
    const std::tuple<QLabel *, QRect, QWidget *> captions[] = {
        {lbl11, {21, 35, 82, 14}, edtSqlAddress}, {lbl15, {399, 35, 74, 14}, edtCsDBName},
        {lbl16, {67, 72, 36, 14}, edtUserNo},     {lbl17, {79, 111, 24, 14}, edtPsw},
        {lbl1, {399, 72, 74, 14}, edtBsDBName},
    };
    for (const auto &[label, design, field] : captions)
        qkq::ui::placeBesideField(*label, design, field->geometry());
}

void TForm2::buildCategoryPanel()
{
    pnl2 = makePanel(this);

    chkRS = new QCheckBox(pnl2);
    btnStart = new QPushButton(QStringLiteral("开始导入"), pnl2);
    btnStart->setGeometry(356, 283, 253, 87);
    // The window's main button; 检查 and SQL… beside it are secondary.
    btnStart->setDefault(true);
    chkKP = new QCheckBox(pnl2);
    chkYKJF = new QCheckBox(pnl2);
    chkLSCJF = new QCheckBox(pnl2);
    chkQY = new QCheckBox(pnl2);
    chkCNCL = new QCheckBox(pnl2);
    for (const qkq::Category &category : qkq::standardCatalogue())
        checkBoxFor(category.id)->setText(category.caption);
    const std::pair<QCheckBox *, QRect> boxPlaces[] = {
        {chkRS, {53, 16, 106, 17}},     {chkKP, {53, 53, 106, 17}},  {chkYKJF, {53, 91, 106, 17}},
        {chkLSCJF, {53, 128, 117, 17}}, {chkQY, {53, 166, 117, 17}}, {chkCNCL, {53, 203, 117, 17}},
    };
    for (const auto &[box, design] : boxPlaces)
        qkq::ui::placeFromLeft(*box, design);
    chkBackup = new QCheckBox(QStringLiteral("导入前备份BS库"), pnl2);
    chkBackup->setChecked(true);
    // Under the category boxes it is read with, above the note on what a run deletes.
    qkq::ui::placeFromLeft(*chkBackup, {53, 228, 140, 17});
    // How the run commits and whether it compares: on the backup box's line, right of the log's
    // buttons.
    chkCommitEach = new QCheckBox(QStringLiteral("每表单独提交"), pnl2);
    qkq::ui::placeFromLeft(*chkCommitEach, {430, 228, 130, 17});
    chkVerify = new QCheckBox(QStringLiteral("导入后逐行核对"), pnl2);
    chkVerify->setChecked(true);
    qkq::ui::placeFromLeft(*chkVerify, {570, 228, 140, 17});

    lbl2 = new QLabel(deletionNote, pnl2);
    lbl2->setFont(designFont(11));
    qkq::ui::placeFromLeft(*lbl2, {53, 248, 541, 13});
    QPalette red = lbl2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lbl2->setPalette(red);

    lbl3 = new QLabel(pnl2);
    lbl3->setFont(designFont(12));
    lbl3->setAlignment(Qt::AlignCenter);

    btnCancel = new QPushButton(QStringLiteral("取消"), pnl2);
    btnCancel->setGeometry(625, 283, 120, 87);
    btnCancel->hide();
    progress = new qkq::ui::RunProgressView(pnl2);
    log = new qkq::ui::RunLogPane(pnl2);
}

// The edit fields take focus in this order, which is not the order they appear on screen.
void TForm2::chainTabOrder()
{
    QWidget *const chain[]
        = {edtSqlAddress, edtCsDBName, edtPsw,          edtUserNo,      edtBsDBName, chkRS,
           btnStart,      chkKP,       chkYKJF,         chkLSCJF,       chkQY,       chkCNCL,
           btnCancel,     log->memLog, log->btnCopyLog, log->btnSaveLog};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// Member names as object names, so that styles, accessibility tools and tests can find them.
void TForm2::nameControls()
{
    const std::pair<QObject *, const char *> controls[] = {{pnl1, "pnl1"},
                                                           {grp2, "grp2"},
                                                           {lbl11, "lbl11"},
                                                           {lbl15, "lbl15"},
                                                           {lbl16, "lbl16"},
                                                           {lbl17, "lbl17"},
                                                           {lbl1, "lbl1"},
                                                           {edtSqlAddress, "edtSqlAddress"},
                                                           {edtCsDBName, "edtCsDBName"},
                                                           {edtPsw, "edtPsw"},
                                                           {edtUserNo, "edtUserNo"},
                                                           {edtBsDBName, "edtBsDBName"},
                                                           {pnl2, "pnl2"},
                                                           {chkRS, "chkRS"},
                                                           {btnStart, "btnStart"},
                                                           {chkKP, "chkKP"},
                                                           {chkYKJF, "chkYKJF"},
                                                           {chkLSCJF, "chkLSCJF"},
                                                           {chkQY, "chkQY"},
                                                           {chkCNCL, "chkCNCL"},
                                                           {chkBackup, "chkBackup"},
                                                           {chkCommitEach, "chkCommitEach"},
                                                           {chkVerify, "chkVerify"},
                                                           {lbl2, "lbl2"},
                                                           {lbl3, "lbl3"},
                                                           {btnCancel, "btnCancel"}};
    for (const auto &[control, name] : controls)
        control->setObjectName(QLatin1String(name));
}

// pnl1 keeps its height along the top, pnl2 takes the rest; grp2 follows pnl1's width and is
// clipped by it; lbl3 runs along the bottom of pnl2. Everything else keeps its design position.
void TForm2::arrangePanels()
{
    pnl1->setGeometry(0, 0, width(), connectionPanelHeight);
    const QRect inside1 = pnl1->contentsRect();
    grp2->setGeometry(inside1.left(), inside1.top(), inside1.width(), 392);

    pnl2->setGeometry(0, connectionPanelHeight, width(), height() - connectionPanelHeight);
    const QRect inside2 = pnl2->contentsRect();
    lbl3->setGeometry(inside2.left(), inside2.bottom() + 1 - statusLineHeight, inside2.width(),
                      statusLineHeight);
}

void TForm2::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrangePanels();
}

void TForm2::closeEvent(QCloseEvent *event)
{
    if (!running_) {
        event->accept();
        return;
    }
    event->ignore();
    if (quitAfterRun_ || !askOkCancel(QStringLiteral("警告"), quitDuringRunText))
        return;
    quitAfterRun_ = true;
    btnCancelClick();
}

bool TForm2::isRunning() const
{
    return running_.has_value();
}

void TForm2::btnStartClick()
{
    startJob(qkq::JobKind::Run);
}

void TForm2::startJob(qkq::JobKind kind)
{
    if (running_)
        return;
    const qkq::RunRequest request = qkq::requestFrom(*this, qkq::standardCatalogue());
    running_ = request;
    runningKind_ = kind;
    cancelling_ = false;
    holdInputsTo(request);
    review->setEnabled(false);
    // A check or a preview changes nothing, but the connections are the job's until it ends.
    startWasEnabled_ = btnStart->isEnabled();
    if (kind != qkq::JobKind::Run)
        btnStart->setEnabled(false);
    btnCancel->setEnabled(true);
    btnCancel->show();
    jobs_->start(kind, request);
}

void TForm2::btnCancelClick()
{
    if (!running_)
        return;
    cancelling_ = true;
    btnCancel->setEnabled(false);
    lbl3->setText(qkq::cancellingStatus(chkCommitEach->isChecked()));
    jobs_->cancel();
}

void TForm2::jobEnded(qkq::JobKind kind, const qkq::JobResult &result)
{
    running_.reset();
    releaseInputs();
    review->setEnabled(true);
    if (kind != qkq::JobKind::Run)
        btnStart->setEnabled(startWasEnabled_);
    btnCancel->hide();
    progress->stop();
    emit jobFinished(kind, result.outcome);
    if (kind == qkq::JobKind::Run)
        emit runFinished(result.outcome);
    if (quitAfterRun_)
        close();
}

void TForm2::holdInputsTo(const qkq::RunRequest &request)
{
    for (QLineEdit *field : {edtSqlAddress, edtUserNo, edtPsw})
        field->setReadOnly(true);
    for (qkq::ui::DatabaseField *field : {edtCsDBName, edtBsDBName})
        field->setReadOnly(true);
    for (const auto &[category, box] : categoryBoxes)
        (this->*box)->setEnabled(request.includes(category));
    for (QCheckBox *option : {chkBackup, chkCommitEach, chkVerify})
        option->setEnabled(false);
}

void TForm2::releaseInputs()
{
    for (QLineEdit *field : {edtSqlAddress, edtUserNo, edtPsw})
        field->setReadOnly(false);
    for (qkq::ui::DatabaseField *field : {edtCsDBName, edtBsDBName})
        field->setReadOnly(false);
    for (const auto &[category, box] : categoryBoxes)
        (this->*box)->setEnabled(true);
    for (QCheckBox *option : {chkBackup, chkCommitEach, chkVerify})
        option->setEnabled(true);
}

// Unticked during a job: that category is skipped, and stays so until the job ends, since
// ticking it again would ask for a copy nobody checked or confirmed.
void TForm2::categoryToggled(qkq::CategoryId category, bool ticked)
{
    if (running_ && !ticked)
        checkBoxFor(category)->setEnabled(false);
}

QString TForm2::fieldText(qkq::Field field) const
{
    switch (field) {
    case qkq::Field::SqlAddress:
        return edtSqlAddress->text();
    case qkq::Field::UserNo:
        return edtUserNo->text();
    case qkq::Field::Password:
        return edtPsw->text();
    case qkq::Field::CsDbName:
        return edtCsDBName->text();
    case qkq::Field::BsDbName:
        return edtBsDBName->text();
    }
    Q_UNREACHABLE();
}

QCheckBox *TForm2::checkBoxFor(qkq::CategoryId category) const
{
    for (const auto &[id, box] : categoryBoxes) {
        if (id == category)
            return this->*box;
    }
    Q_UNREACHABLE();
}

bool TForm2::isTicked(qkq::CategoryId category) const
{
    return checkBoxFor(category)->isChecked();
}

bool TForm2::isOptionTicked(qkq::RunOption option) const
{
    switch (option) {
    case qkq::RunOption::BackupTarget:
        return chkBackup->isChecked();
    case qkq::RunOption::CommitEachTable:
        return chkCommitEach->isChecked();
    case qkq::RunOption::VerifyCopies:
        return chkVerify->isChecked();
    }
    Q_UNREACHABLE();
}

void TForm2::setStatus(const QString &text)
{
    lbl3->setText(text);
}

void TForm2::setStartEnabled(bool enabled)
{
    btnStart->setEnabled(enabled);
}

void TForm2::setActivity(const QString &text)
{
    progress->setActivity(text);
    // Once the job has nothing more to do, only its last message is left: nothing to cancel.
    if (text.isEmpty())
        btnCancel->setEnabled(false);
    else
        btnCancel->setEnabled(!cancelling_);
}

bool TForm2::confirm(const QString &caption, const qkq::Review &question)
{
    if (quitAfterRun_)
        return false;
    qkq::ui::ConfirmationDialog dialog(caption, question, this);
    const bool ok = execDialog(dialog) == QDialogButtonBox::Ok;
    if (ok && running_ && runningKind_ == qkq::JobKind::Run)
        emit runConfirmed(*running_);
    return ok;
}

bool TForm2::askOkCancel(const QString &caption, const QString &text)
{
    if (quitAfterRun_)
        return false;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    this);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    qkq::ui::useChineseButtonTexts(box);
    return execDialog(box) == QMessageBox::Ok;
}

void TForm2::showMessage(const QString &text)
{
    if (quitAfterRun_)
        return;
    QMessageBox box(QMessageBox::NoIcon, applicationTitle(QCoreApplication::applicationFilePath()),
                    text, QMessageBox::Ok, this);
    qkq::ui::useChineseButtonTexts(box);
    execDialog(box);
}

void TForm2::showCheck(const QString &title, const qkq::Review &report)
{
    if (quitAfterRun_)
        return;
    review->show(title, report);
}

void TForm2::showReport(const QString &title, const QString &text)
{
    if (quitAfterRun_)
        return;
    review->show(title, text);
}

void TForm2::setProgress(int finished, int total)
{
    progress->setProgress(finished, total);
}

void TForm2::copyStarted(const QString &targetTable)
{
    progress->copyStarted(targetTable);
    btnCancel->setEnabled(!cancelling_);
}

void TForm2::appendLog(const QString &line)
{
    log->append(line);
}

int TForm2::execDialog(QDialog &dialog)
{
    return dialog.exec();
}

QString TForm2::applicationTitle(const QString &programPath)
{
    const QString name = QFileInfo(programPath).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}
