// The installed programs from the outside: --help and --version of lumo and lumo-cli, and
// one window per user (a second `lumo FILE` hands the file to the running window).

#include "app/AboutDlg.h"
#include "app/CMainFrame.h"
#include "app/COdoApp.h"
#include "app/SingleInstance.h"
#include "app/settings/SettingsStore.h"
#include "core/ReleaseVersion.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/AppFixture.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TestSupport.h"

#include <QEventLoop>
#include <QLabel>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

namespace lumo {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    QString out, err;
};

// Runs program with args in env, keeping this process's event loop turning (the running
// window of the test answers from it).
ProgramRun runProgram(const QString& program, const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(env);
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    process.start(program, args);
    loop.exec();
    ProgramRun r;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    if (process.exitStatus() == QProcess::NormalExit) r.status = process.exitCode();
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

TEST(Programs, HelpAndVersion) {
    test::ensureWidgetApplication();
    const QString version = QString::fromLatin1(releaseVersion());
    ASSERT_FALSE(version.isEmpty());
    struct Case {
        const char* program;
        QStringList args;
        QStringList expected; // each in the output
    } cases[] = {
        {LUMO_PROGRAM, {"--version"}, {"lumo " + version}},
        {LUMO_PROGRAM, {"--help"}, {"[FILE]", "--help", "--version", ".plan"}},
        {LUMO_CLI_PROGRAM, {"--version"}, {version}},
        {LUMO_CLI_PROGRAM, {"--help"}, {"--version", "--help"}},
    };
    // The About box: the release below the version text the reports carry.
    CAboutDlg about("5.8", {});
    EXPECT_EQ(about.programVersion()->text(), "Version: 5.8");
    EXPECT_EQ(about.releaseLabel()->text(), "Release " + version);

    // --help and --version need no display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args.join(' ').toStdString());
        const ProgramRun r = runProgram(QString::fromUtf8(c.program), c.args, env);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        for (const QString& e : c.expected)
            EXPECT_TRUE(r.out.contains(e)) << e.toStdString() << " not in\n" << r.out.toStdString();
    }
}

// A command run without a desktop session (cron, a service, ssh) draws its pages offscreen and
// says nothing of the session it lacks: its error output is its own.
TEST(Programs, ExportWithoutADesktopSessionWritesNoPlatformNoise) {
    test::ensureWidgetApplication();
    test::TempDir dir;
    const std::string record = dir.file("r.tst-lumo");
    fs::copy_file(test::sampleRecordPath(), record);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    const ProgramRun r = runProgram(QString::fromUtf8(LUMO_CLI_PROGRAM),
                                    {"export", "--xml", QString::fromStdString(record)}, env);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(fs::exists(dir.file("Xml/r.xml")));
    EXPECT_EQ(r.err.toStdString(), "");
}

// The window a start hands its file to is the one on the same display with the same settings.
TEST(SingleWindowSocket, OneForEachDisplayAndSettings) {
    test::EnvGuard wayland("WAYLAND_DISPLAY", nullptr);
    test::EnvGuard config("XDG_CONFIG_HOME", "/tmp/one");
    const auto socketFor = [](const char* display) {
        test::EnvGuard d("DISPLAY", display);
        return SingleInstance::socketPath();
    };
    const QString first = socketFor(":0");
    EXPECT_TRUE(first.endsWith(".socket")) << first.toStdString();
    EXPECT_EQ(socketFor(":0.0"), first) << "a screen of the same display";
    EXPECT_NE(socketFor(":1"), first);
    {
        test::EnvGuard other("XDG_CONFIG_HOME", "/tmp/two");
        EXPECT_NE(socketFor(":0"), first) << "other settings";
    }
    EXPECT_EQ(socketFor(":0"), first);
}

// The first window is this test's application; the second start is the real lumo.
class SingleWindow : public test::AppFixture {
  protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The socket lives in the runtime folder: a private one for the test.
        ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.path().string()));
        ASSERT_TRUE(startApp());
        ASSERT_TRUE(single.listen([this](const std::string& path) {
            ++requests;
            openHandedFile(*app, path);
        }));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path().string()));
        // The window takes the files of starts with its own settings and display.
        env.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    void TearDown() override {
        AppFixture::TearDown();
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    test::TempDir runtime;
    QByteArray savedRuntime;
    SingleInstance single;
    int requests = 0;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

TEST_F(SingleWindow, ASecondStartHandsItsFileToTheRunningWindow) {
    const std::string file = dir.file("handed.tst-lumo");
    fs::copy_file(test::sampleRecordPath(), file);
    // A relative name means the folder the second start was run from.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const ProgramRun r = runProgram(LUMO_PROGRAM, {"handed.tst-lumo"}, env);
    fs::current_path(before);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 10000));
    EXPECT_EQ(app->document().GetPathName(), file);
    EXPECT_TRUE(app->document().recordsLoaded);
    EXPECT_TRUE(ui.messages.empty());

    // Without a file the running window only comes to the front.
    const ProgramRun raise = runProgram(LUMO_PROGRAM, {}, env);
    EXPECT_EQ(raise.status, 0) << raise.err.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 2; }, 10000));
    EXPECT_EQ(app->document().GetPathName(), file);

    // A file that cannot be read: the running window says so; the second start is done.
    const ProgramRun broken =
        runProgram(LUMO_PROGRAM, {QString::fromStdString(dir.file("none.tst-lumo"))}, env);
    EXPECT_EQ(broken.status, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 3; }, 10000));
    const std::string expected = "Unable to open test file " + dir.file("none.tst-lumo") +
                                 "\nIt cannot be read: No such file or directory.";
    EXPECT_TRUE(std::any_of(ui.messages.begin(), ui.messages.end(),
                            [&](const auto& m) { return m.text == expected; }));
}

TEST_F(SingleWindow, NamesWithALineEndOrATrailingBlankReachTheWindowAsGiven) {
    // Beside each a file whose name the old one-line hand-over would have made of it.
    const std::string names[] = {"blank.tst-lumo ", "two\nlines.tst-lumo"};
    for (const char* decoy : {"blank.tst-lumo", "two"})
        fs::copy_file(test::sampleRecordPath(), dir.file(decoy));
    int expected = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string file = dir.file(name);
        fs::copy_file(test::sampleRecordPath(), file);
        const ProgramRun r = runProgram(LUMO_PROGRAM, {QString::fromStdString(file)}, env);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ++expected;
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests == expected; }, 10000));
        EXPECT_EQ(app->document().GetPathName(), file);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SingleWindow, ALineThatIsNoRequestIsRefused) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath());
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write("delete everything\n");
    socket.flush();
    // The window answers nothing and hangs up; nothing is opened.
    (void)QTest::qWaitFor([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 5000);
    EXPECT_EQ(socket.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(socket.readAll().isEmpty());
    EXPECT_EQ(requests, 0);
}

} // namespace
} // namespace lumo
