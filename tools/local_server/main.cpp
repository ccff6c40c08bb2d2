// nimbrel-local-server: a development server on 127.0.0.1 with demo data in memory.
//
//   nimbrel-local-server                     listens on a free port and prints it
//   nimbrel-local-server --port 8080
//   nimbrel-local-server --port-file PATH    also writes the chosen port to PATH (scripts/run)
//   nimbrel-local-server --routes            lists the implemented calls and exits

#include "support/server/backend.h"
#include "support/server/demo_data.h"
#include "support/server/local_server.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QSaveFile>
#include <QTextStream>

namespace {

using namespace nimbrel::server;

// Port 0 lets the system pick a free port, so the real number is known only from server.port()
// after a successful start.
constexpr quint16 kAnyPort = 0;

// QSaveFile writes to a temporary file and puts it in place on commit(), so a script polling for
// the path never reads half a number. A failed write makes commit() return false, so write() needs
// no check of its own.
bool writePortFile(const QString &path, quint16 port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

void printBanner(QTextStream &out, const LocalServer &server, const QList<DemoAccount> &accounts)
{
    out << "Nimbrel local server (development only)\n"
        << "  Listening on " << server.origin()
        << " (loopback only): REST under /api/v1, WebSocket at /api/v1/ws\n"
        << "  Everything is kept in memory: nothing is written to disk, and all data is gone when it stops.\n"
        << "  Point Nimbrel at it with NIMBREL_API_HOST=" << server.origin() << "\n"
        << "  Demo accounts (password for all: " << kDemoPassword.toString() << "):\n";
    for (const DemoAccount &a : accounts) {
        out << "    " << a.username.leftJustified(8) << ' ' << a.nickname << '\n';
    }
    // The event loop starts right after this and runs until the server stops, so text left in the
    // buffer would not show up until then.
    out.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    // A server has no window: drawing the demo avatars needs fonts, not a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen during construction, so the variable above must already be
    // set.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("nimbrel-local-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Development server for Nimbrel with demo data, on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QString::number(kAnyPort));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the chosen port to this file."),
                                            QStringLiteral("path"));
    const QCommandLineOption routesOption(QStringLiteral("routes"),
                                          QStringLiteral("List the implemented calls and exit."));
    parser.addOptions({portOption, portFileOption, routesOption});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    bool portOk = false;
    // Read as a wider type so that the range can be tested before the cast to quint16: 70000 would
    // otherwise wrap to 4464. Text that is not a number clears portOk.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "nimbrel-local-server: --port needs a number from 0 to 65535\n";
        return 2;
    }

    // Declared before the server, so the server is destroyed first, while the backend attached to
    // it still exists.
    Backend backend;
    LocalServer server;
    backend.attach(server);
    // Returns before seeding and listening, so listing the calls needs no free port.
    if (parser.isSet(routesOption)) {
        for (const QString &line : server.routes().describe()) {
            out << line << '\n';
        }
        return 0;
    }
    // Seeding comes before start(), so the first client already finds the demo accounts.
    const QList<DemoAccount> accounts = seedDemoData(backend);
    if (!server.start(quint16(port))) {
        err << "nimbrel-local-server: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    // Must follow start(), because with port 0 there is no number to write earlier.
    if (parser.isSet(portFileOption) && !writePortFile(parser.value(portFileOption), server.port())) {
        err << "nimbrel-local-server: cannot write the port file " << parser.value(portFileOption) << '\n';
        return 1;
    }
    printBanner(out, server, accounts);
    return QGuiApplication::exec();
}
