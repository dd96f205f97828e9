#include "execution/dlgRunTest.h"

#include "app/ui/DisplayText.h"
#include "core/UserInterface.h"
#include "device/ZedDevice.h"
#include "execution/DeviceRunLink.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumo {
namespace {

constexpr int kStartDelayMs = 250;
// Live readings reach the screen at most 25 times a second.
constexpr std::chrono::milliseconds kReadingsInterval{40};
constexpr int kMessagesPerPump = 64;

const QColor kTextBackground(255, 255, 0);
const QColor kDataBackground(253, 192, 124);

// The engine's texts are written for a dialog label that reads "&&" as one ampersand; a Qt
// label without a buddy shows every ampersand, so the pair becomes one here.
QString labelText(const std::string& text) {
    QString s = displayText(text);
    s.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return s;
}

QLabel* colouredLabel(const QColor& background, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    return label;
}

QLabel* dataField(QWidget* parent) {
    QLabel* field = colouredLabel(kDataBackground, parent);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    field->setMinimumWidth(
        field->fontMetrics().horizontalAdvance(QStringLiteral("Out of Phase  ")));
    return field;
}

} // namespace

dlgRunTest::dlgRunTest(const luTestPlan& plan, QWidget* parent) : QDialog(parent), plan_(plan) {
    setWindowTitle(QStringLiteral("Run Test"));
    // The dialog's face, found through fontconfig like the report fonts; where it is missing
    // the heaviest weight of the substitute keeps the look.
    QFont face(QStringLiteral("Arial Black"));
    face.setStyleHint(QFont::SansSerif, QFont::PreferQuality);
    face.setWeight(QFont::Black);
    setFont(face);

    auto* column = new QVBoxLayout(this);
    auto* testBox = new QGroupBox(QStringLiteral("Test in Progress"), this);
    auto* testLayout = new QVBoxLayout(testBox);
    header_ = colouredLabel(kTextBackground, testBox);
    header_->setMinimumHeight(2 * header_->fontMetrics().lineSpacing() + 6);
    testLayout->addWidget(header_);
    column->addWidget(testBox);

    auto* messageBox = new QGroupBox(QStringLiteral("Message"), this);
    auto* messageLayout = new QVBoxLayout(messageBox);
    messageLayout->setSpacing(0);
    message_ = colouredLabel(kTextBackground, messageBox);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message_->setMinimumSize(message_->fontMetrics().horizontalAdvance(
                                 QStringLiteral("RAISE VOLTAGE FOR RATIO TEST (100V MAX)  ")),
                             3 * message_->fontMetrics().lineSpacing() + 6);
    prompt_ = colouredLabel(kTextBackground, messageBox);
    prompt_->setMinimumHeight(2 * prompt_->fontMetrics().lineSpacing());
    messageLayout->addWidget(message_, 1);
    messageLayout->addWidget(prompt_);
    column->addWidget(messageBox);

    // The ratio check's warning, in red under the device's message; empty while all is well.
    warning_ = new QLabel(this);
    warning_->setTextFormat(Qt::PlainText);
    warning_->setWordWrap(true);
    QPalette warningColours = warning_->palette();
    warningColours.setColor(QPalette::WindowText, QColor(192, 0, 0));
    warning_->setPalette(warningColours);
    warning_->setMinimumHeight(warning_->fontMetrics().lineSpacing());
    column->addWidget(warning_);

    auto* dataBox = new QGroupBox(QStringLiteral("Data"), this);
    auto* grid = new QGridLayout(dataBox);
    voltage_ = dataField(dataBox);
    current_ = dataField(dataBox);
    ratio_ = dataField(dataBox);
    polarity_ = dataField(dataBox);
    const std::pair<const char*, QLabel*> fields[] = {{"Voltage:", voltage_},
                                                      {"Current:", current_},
                                                      {"Ratio:", ratio_},
                                                      {"Polarity:", polarity_}};
    int row = 0;
    for (const auto& [caption, field] : fields) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), dataBox), row / 2, (row % 2) * 2);
        grid->addWidget(field, row / 2, (row % 2) * 2 + 1);
        ++row;
    }
    column->addWidget(dataBox);

    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(QStringLiteral("Start Test"), this);
    ok_ = new QPushButton(QStringLiteral("Ok"), this);
    abort_ = new QPushButton(QStringLiteral("Abort Test"), this);
    exit_ = new QPushButton(QStringLiteral("Exit"), this);
    for (QPushButton* b : {start_, ok_, abort_, exit_}) {
        // No default button: Enter must not press Start Test or Ok for the operator.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);
    connect(start_, &QPushButton::clicked, this, [this] { OnStartTest(); });
    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(abort_, &QPushButton::clicked, this, [this] { OnAbortTest(); });
    connect(exit_, &QPushButton::clicked, this, [this] { OnExit(); });

    readingsTimer_ = new QTimer(this);
    readingsTimer_->setSingleShot(true);
    connect(readingsTimer_, &QTimer::timeout, this, [this] { showReadings(); });

    // The start trigger: the first tick stops the timer and runs the whole procedure inside it.
    startTimer_ = new QTimer(this);
    startTimer_->setInterval(kStartDelayMs);
    connect(startTimer_, &QTimer::timeout, this, [this] { runProcedure(); });
}

dlgRunTest::dlgRunTest(const luTestPlan& plan, ZedDevice& zed, QWidget* parent)
    : dlgRunTest(plan, parent) {
    channel_ = &zed.Channel();
    ownedLink_ = std::make_unique<DeviceRunLink>(zed);
    lines_ = ownedLink_.get();
    build(*ownedLink_, nullptr);
}

dlgRunTest::dlgRunTest(const luTestPlan& plan, RunSender& sender, RunLineSource& lines,
                       UserInterface& channel, QWidget* parent, RunClock* clock)
    : dlgRunTest(plan, parent) {
    channel_ = &channel;
    lines_ = &lines;
    build(sender, clock);
}

dlgRunTest::~dlgRunTest() = default;

void dlgRunTest::build(RunSender& sender, RunClock* clock) {
    RunObserver& observer = *this;
    engine_ = std::make_unique<RunEngine>(plan_, sender, observer, clock);
    Show(engine_->Display(), ~0u);
    // Abort Test has nothing to stop until a test is under way.
    abort_->setEnabled(false);
    startTimer_->start();
}

void dlgRunTest::SetRepeatMode(std::vector<int> items) {
    engine_->SetRepeatMode(std::move(items));
}

void dlgRunTest::runProcedure() {
    startTimer_->stop();
    if (running_ || engine_->Aborted()) return;
    running_ = true;
    engine_->SetRecordSettings(recordSettings);
    engine_->SetAutoExport(autoExport);
    outcome_ = engine_->Run(*lines_, savePath);
    readingsTimer_->stop();
    done(outcome_.result == RunOutcome::Result::Ok ? QDialog::Accepted : QDialog::Rejected);
}

void dlgRunTest::OnStartTest() {
    engine_->StartTest();
    wakeRun();
}

void dlgRunTest::OnOk() {
    engine_->Ok();
}

void dlgRunTest::OnAbortTest() {
    engine_->AbortTest();
    wakeRun();
}

void dlgRunTest::OnExit() {
    if (engine_->Exit()) {
        // The run has not begun: nothing was sent, the dialog ends with cancel.
        startTimer_->stop();
        done(QDialog::Rejected);
        return;
    }
    wakeRun();
}

void dlgRunTest::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Enter:
    case Qt::Key_Return:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void dlgRunTest::closeEvent(QCloseEvent* event) {
    // The run procedure closes the dialog when it has stopped; the close button only asks
    // for that, as Exit does.
    event->ignore();
    OnExit();
}

void dlgRunTest::reject() {
    OnExit();
}

void dlgRunTest::wakeRun() {
    if (waitLoop_) waitLoop_->quit();
}

void dlgRunTest::Show(const RunDisplay& d, unsigned changed) {
    if (changed & kRunHeaderChanged) header_->setText(labelText(d.header));
    if (changed & kRunMessageChanged) message_->setText(labelText(d.message));
    if (changed & kRunPromptChanged) prompt_->setText(labelText(d.prompt));
    if (changed & kRunWarningChanged) warning_->setText(QString::fromStdString(d.warning));
    if (changed & kRunButtonsChanged) {
        start_->setEnabled(d.startEnabled);
        ok_->setEnabled(d.okEnabled);
        abort_->setEnabled(d.abortEnabled);
        exit_->setEnabled(d.exitEnabled);
    }
    if (changed & kRunReadingsChanged) {
        const auto now = std::chrono::steady_clock::now();
        const auto since = now - lastReadings_;
        if (since >= kReadingsInterval) {
            readingsTimer_->stop();
            showReadings();
        } else if (!readingsTimer_->isActive()) {
            // The latest readings follow when the interval is over.
            readingsTimer_->start(
                static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(kReadingsInterval - since)
                        .count()) +
                1);
        }
    }
}

void dlgRunTest::showReadings() {
    const RunDisplay& d = engine_->Display();
    voltage_->setText(labelText(d.voltage));
    current_->setText(labelText(d.current));
    ratio_->setText(labelText(d.ratio));
    polarity_->setText(labelText(d.polarity));
    lastReadings_ = std::chrono::steady_clock::now();
    ++readingsShown_;
}

void dlgRunTest::Pump() {
    channel_->PumpMessages(kMessagesPerPump);
}

void dlgRunTest::WaitForOperator(int maxMs) {
    // Sleeps in the event loop until a button or the time-out wakes it: no spinning while
    // the operator wires the next tap.
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(maxMs);
    waitLoop_ = &loop;
    loop.exec();
    waitLoop_ = nullptr;
}

} // namespace lumo
