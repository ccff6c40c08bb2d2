/*
 * Launches a virtual X server, the local server and the built program as child processes, then
 * acts as a second X client that finds the program's window, checks its size and asks it to close.
 * Each stage feeds the next: the display number and the port arrive through files in a temporary
 * directory and go into the program's environment. Failed checks return early from the test, so
 * cleanup rests on destructors. These run in reverse order of declaration: X connection, program,
 * local server, X server, directory.
 */
#include "support/test_main.h"
#include "support/test_server.h"

#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nimbrel::test::TestServer;

// The built program as a user meets it: started on a private X server against the local server,
// with arguments it does not know, its one window closed the way a desktop closes it.
namespace {

constexpr auto kStartTimeout = 60s;
constexpr auto kExitTimeout = 20s;
// Fits inside the 1400x900 virtual screen that the test creates.
constexpr QSize kFirstStartSize(1200, 800);

QString binary(const QString &name)
{
    return qEnvironmentVariable("NIMBREL_TEST_BINARY_DIR") + u"/bin/"_s + name;
}

// Returns an empty string if nothing was written within the timeout, which callers treat as a
// failed start. A file that is missing or still blank counts as not ready yet.
QString readWhenWritten(const QString &path)
{
    QString text;
    TestServer::waitUntil(
        [&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                return false;
            }
            text = QString::fromUtf8(file.readAll()).trimmed();
            return !text.isEmpty();
        },
        kStartTimeout);
    return text;
}

// A child process that is stopped with the test.
class Child {
public:
    Child(const QString &program, const QStringList &arguments,
          const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(env);
        // Error output joins standard output, so one readAll() gives everything the child said for
        // a failure message.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, arguments);
    }
    ~Child()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            // Waits after the kill so that the process is gone before its QProcess is destroyed.
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

struct XcbDisconnect {
    void operator()(xcb_connection_t *c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 means the atom is created if the server doesn't know it yet, so XCB_ATOM_NONE comes
    // back only when the request fails.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The program's shown top-level window, found by its class.
std::optional<xcb_window_t> shownWindow(xcb_connection_t *c)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)> tree(
        xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr), &free);
    if (!tree) {
        return std::nullopt;
    }
    // This array lies inside the tree reply, so the reply must outlive the loop.
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Looks only at direct children of the root. That is enough because the test starts no window
    // manager that could reparent the window into a frame.
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t w = children[i];
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr), &free);
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
            continue;
        }
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> cls(
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
                                   nullptr),
            &free);
        if (!cls) {
            continue;
        }
        // Two strings one after the other: instance and class.
        const QByteArray value(static_cast<const char *>(xcb_get_property_value(cls.get())),
                               xcb_get_property_value_length(cls.get()));
        // A value of "a\0Nimbrel\0" splits into "a", "Nimbrel" and an empty part. The match is on
        // a whole part and is case-sensitive.
        if (value.split('\0').contains("Nimbrel")) {
            return w;
        }
    }
    return std::nullopt;
}

QSize windowSize(xcb_connection_t *c, xcb_window_t w)
{
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr), &free);
    // A failed request gives an invalid size of -1 by -1, which can't equal an expected size.
    return geometry ? QSize(geometry->width, geometry->height) : QSize();
}

// What a desktop sends when the user closes a window.
void askToClose(xcb_connection_t *c, xcb_window_t w)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = atom(c, "WM_PROTOCOLS");
    event.data.data32[0] = atom(c, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the X server delivers the event to the client that created the
    // window.
    xcb_send_event(c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    // Requests are buffered on this side; without the flush the message might not leave before the
    // test starts waiting for the program to exit.
    xcb_flush(c);
}

} // namespace

class TestHostProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void closingTheOnlyWindowEndsTheProgram();
};

void TestHostProgram::closingTheOnlyWindowEndsTheProgram()
{
    QTemporaryDir scratch;
    const QString displayFile = scratch.filePath(u"display"_s);
    // The shell opens descriptor 3 on the file passed as $0, and Xvfb writes its chosen display
    // number there. Because of exec, Xvfb replaces the shell, so killing the child kills the
    // server itself.
    Child x(u"sh"_s,
            {u"-c"_s, u"exec Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>\"$0\""_s, displayFile});
    const QString display = readWhenWritten(displayFile);
    QVERIFY2(!display.isEmpty(), "the virtual X server did not start");

    const QString portFile = scratch.filePath(u"port"_s);
    Child server(binary(u"nimbrel-local-server"_s), {u"--port-file"_s, portFile});
    const QString port = readWhenWritten(portFile);
    QVERIFY2(!port.isEmpty(), "the local server did not start");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DISPLAY"_s, u":"_s + display);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.insert(u"NIMBREL_API_HOST"_s, u"http://127.0.0.1:"_s + port);
    // Arguments the program has no use for change nothing.
    Child program(binary(u"Nimbrel"_s), {u"--no-such-option"_s, u"chat/42"_s}, env);

    XcbConnection c(xcb_connect(qPrintable(u":"_s + display), nullptr));
    // xcb_connect reports failure through an error state on the connection rather than a null
    // pointer.
    QVERIFY(c && !xcb_connection_has_error(c.get()));
    std::optional<xcb_window_t> window;
    const bool shown = TestServer::waitUntil(
        [&] {
            window = shownWindow(c.get());
            // Also stops when the program has exited, so an early crash doesn't use up the whole
            // timeout. The wait can therefore succeed without a window, which is why both are
            // checked below.
            return window.has_value() || program.process().state() == QProcess::NotRunning;
        },
        kStartTimeout);
    QVERIFY2(shown && window,
             qPrintable(u"no window; the program said: "_s + QString::fromUtf8(program.process().readAll())));

    // The window keeps the frame it was given at start, not the size of what it shows.
    QTRY_COMPARE_WITH_TIMEOUT(windowSize(c.get(), *window), kFirstStartSize, 5000);

    askToClose(c.get(), *window);
    QVERIFY2(program.process().waitForFinished(int(std::chrono::milliseconds(kExitTimeout).count())),
             "the program went on running after its only window closed");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    // What the program said tells why it failed (a sanitizer's report, say).
    QVERIFY2(program.process().exitCode() == 0,
             qPrintable(u"exit code %1; the program said: %2"_s.arg(program.process().exitCode())
                            .arg(QString::fromUtf8(program.process().readAll()))));
}

NIMBREL_TEST_MAIN(TestHostProgram)
#include "tst_host_program.moc"
