// Start-up of a returning user: from the host handing its view to the application to the first
// frame of the signed-in home. Each run is a process of its own, as a real start is: the stored
// session is read from the Secret Service, the store opened, the user loaded from the local demo
// server and the home painted, offscreen.
//
// Needs a D-Bus session with a Secret Service (scripts/bench-startup provides both).
//
//   bench_startup [--runs N]     the driver: starts the server, stores a session, runs N starts
//   bench_startup --once         one start (run by the driver)

#include "register_plugins.h"

#include <core/platform/app_directories.h>
#include <core/platform/plugin_registry.h>
#include <features/home/pages/home_desktop_page.h>
#include <main.h>

#include <keychain_credential_store.h>
#include <support/server/backend.h>
#include <support/server/demo_data.h>
#include <support/server/local_server.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr double kBudgetMs = 150;
constexpr int kDefaultRuns = 15;
constexpr int kRunTimeoutMs = 20000;
constexpr const char *kDirVariable = "NIMBREL_BENCH_STARTUP_DIR";

// Notes the first paint of the signed-in home and ends the process's loop.
class FirstHomeFrame : public QObject {
public:
    explicit FirstHomeFrame(const QElapsedTimer &since)
        : m_since(since)
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_elapsedMs < 0 && event->type() == QEvent::Paint &&
            qobject_cast<nimbrel::HomeDesktopPage *>(watched)) {
            m_elapsedMs = double(m_since.nsecsElapsed()) / 1e6;
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }

    double elapsedMs() const { return m_elapsedMs; }

private:
    const QElapsedTimer &m_since;
    double m_elapsedMs = -1;
};

int runOnce(int argc, char **argv)
{
    QElapsedTimer sinceProcess;
    sinceProcess.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Nimbrel"_s);
    QApplication::setOrganizationDomain(u"nimbrel.app"_s);

    QWidget view;
    view.resize(1100, 720);
    view.show();
    nimbrel::PluginRegistry registry;
    nimbrel::host::registerGeneratedPlugins(
        registry, nimbrel::AppDirectories::under(qEnvironmentVariable(kDirVariable)), &view);

    QElapsedTimer sinceStart;
    FirstHomeFrame frame(sinceStart);
    app.installEventFilter(&frame);
    QTimer::singleShot(kRunTimeoutMs, &app, [] { QCoreApplication::exit(1); });
    const double beforeStartMs = double(sinceProcess.nsecsElapsed()) / 1e6;
    sinceStart.start();
    nimbrel::appMain(&view, registry);
    if (QApplication::exec() != 0 || frame.elapsedMs() < 0) {
        std::fprintf(stderr, "bench_startup: no signed-in home within %d ms\n", kRunTimeoutMs);
        return 1;
    }
    std::printf("%.2f %.2f\n", frame.elapsedMs(), beforeStartMs + frame.elapsedMs());
    std::fflush(stdout);
    return 0;
}

// Keeps the demo user's session where the program looks for it at start.
bool storeSession(const QString &token, const QString &userId)
{
    nimbrel::host::KeychainCredentialStore store;
    bool ok = false;
    QEventLoop loop;
    auto write = [&]() -> QCoro::Task<> {
        auto tokenTask = store.write(u"auth_token"_s, token);
        const nimbrel::CredentialResult tokenWritten = co_await tokenTask;
        auto userTask = store.write(u"user_id"_s, userId);
        const nimbrel::CredentialResult userWritten = co_await userTask;
        ok = tokenWritten.ok() && userWritten.ok();
        loop.quit();
    };
    QCoro::Task<> task = write();
    loop.exec();
    return ok;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int drive(int argc, char **argv)
{
    // The driver shows nothing; the demo server draws its avatars with fonts, not on a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(u"runs"_s, u"Starts to time (the first only warms up)."_s, u"n"_s,
                                        QString::number(kDefaultRuns));
    parser.addOption(runsOption);
    parser.process(app);
    const int runs = std::max(2, parser.value(runsOption).toInt());

    nimbrel::server::Backend backend;
    nimbrel::server::LocalServer server;
    backend.attach(server);
    const QList<nimbrel::server::DemoAccount> accounts = nimbrel::server::seedDemoData(backend);
    if (accounts.isEmpty() || !server.start()) {
        std::fprintf(stderr, "bench_startup: the local server did not start\n");
        return 1;
    }
    const nimbrel::server::Backend::User *user = backend.userByUsername(accounts.first().username);
    if (!user || !storeSession(backend.issueToken(user->uuid), user->uuid)) {
        std::fprintf(stderr,
                     "bench_startup: no Secret Service to keep the session in (run scripts/bench-startup)\n");
        return 1;
    }

    // One folder for every run: from the second start on, the store and caches exist, as they do
    // for a returning user.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"NIMBREL_API_HOST"_s, server.origin());
    env.insert(QString::fromLatin1(kDirVariable), dir.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // The start-up's own log stays quiet unless asked for (QT_LOGGING_RULES="*.debug=true" with a
    // QT_MESSAGE_PATTERN holding %{time process} shows where the time goes).
    if (!env.contains(u"QT_LOGGING_RULES"_s)) {
        env.insert(u"QT_LOGGING_RULES"_s, u"*.debug=false"_s);
    }

    QList<double> fromStart;
    QList<double> fromProcess;
    QTextStream out(stdout);
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&child, &QProcess::finished, &loop, &QEventLoop::quit);
        child.start(QCoreApplication::applicationFilePath(), {u"--once"_s});
        loop.exec();
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || figures.size() != 2) {
            std::fprintf(stderr, "bench_startup: run %d failed\n", i + 1);
            return 1;
        }
        if (i == 0) {
            continue;
        }
        fromStart << figures[0].toDouble();
        fromProcess << figures[1].toDouble();
    }
    const double startMs = median(fromStart);
    out << u"start -> signed-in home's first frame: median %1 ms, min %2 ms, max %3 ms over %4 starts\n"_s
               .arg(startMs, 0, 'f', 1)
               .arg(*std::min_element(fromStart.begin(), fromStart.end()), 0, 'f', 1)
               .arg(*std::max_element(fromStart.begin(), fromStart.end()), 0, 'f', 1)
               .arg(fromStart.size());
    out << u"  with the process and the application object before it: median %1 ms\n"_s.arg(
        median(fromProcess), 0, 'f', 1);
    out << u"  ratio to the %1 ms budget: %2\n"_s.arg(kBudgetMs).arg(startMs / kBudgetMs, 0, 'f', 2);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--once") == 0) {
            return runOnce(argc, argv);
        }
    }
    return drive(argc, argv);
}
