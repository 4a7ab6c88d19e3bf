// The real program on a real X display: `kivo` shows its main window with
// the six pages and ends cleanly when the window is closed.
//
// The test runs itself a second time under xvfb-run on the xcb platform; that
// inner run starts kivo, finds its window on the display, takes a screenshot,
// compares the page tabs it shows with the tabs the window draws, and closes
// the window the way a window manager does.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "support/fixtures.h"
#include "ui/main_window.h"

namespace {

constexpr const char* ScreenshotVar = "KIVO_ON_SCREEN_SHOT";

// Just what the test needs of the X protocol.
class XDisplay {
public:
    XDisplay() {
        int screenNumber = 0;
        conn_ = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(conn_)) return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn_));
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
        root_ = it.data->root;
    }
    ~XDisplay() { xcb_disconnect(conn_); }
    bool ok() const { return root_ != 0; }

    xcb_atom_t Atom(const char* name) {
        auto reply = std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)>(
            xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(strlen(name)), name), nullptr),
            &free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string Title(xcb_window_t w) {
        auto reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&free)>(
            xcb_get_property_reply(conn_, xcb_get_property(conn_, 0, w, XCB_ATOM_WM_NAME,
                                                           XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr),
            &free);
        if (!reply) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           xcb_get_property_value_length(reply.get()));
    }

    bool Viewable(xcb_window_t w) {
        auto reply = std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)>(
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, w), nullptr),
            &free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // A shown top-level window whose title starts with `prefix`.
    std::optional<xcb_window_t> FindShown(const std::string& prefix) {
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)>(
            xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr), &free);
        if (!tree) return std::nullopt;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (Title(children[i]).rfind(prefix, 0) == 0 && Viewable(children[i])) return children[i];
        }
        return std::nullopt;
    }

    // What the close box does: ask the window to close itself.
    void AskToClose(xcb_window_t w) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = Atom("WM_PROTOCOLS");
        event.data.data32[0] = Atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(conn_);
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

// Share of the pixels of `part` (at `at` in `reference`) that `shot` shows
// at the same place, within a small colour tolerance.
double Agreement(const QImage& shot, const QImage& reference, const QRect& part) {
    int same = 0;
    for (int y = part.top(); y <= part.bottom(); ++y) {
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb a = shot.pixel(x, y), b = reference.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) <= 16 && std::abs(qGreen(a) - qGreen(b)) <= 16 &&
                std::abs(qBlue(a) - qBlue(b)) <= 16)
                ++same;
        }
    }
    return double(same) / (part.width() * part.height());
}

// Whether a part of the picture holds something drawn (text), not one colour.
bool HasDrawing(const QImage& image, const QRect& part) {
    const QRgb first = image.pixel(part.topLeft());
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            if (image.pixel(x, y) != first) return true;
    return false;
}

void OnTheDisplay(const std::string& shotPath) {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";

    kivo::test::TempDir work;
    QProcess kivo;
    kivo.setProcessChannelMode(QProcess::ForwardedChannels);
    kivo.setWorkingDirectory(QString::fromStdString(work.path().string()));
    kivo.start(QString::fromStdString(kivo::test::BinDir() + "/kivo"), {});
    ASSERT_TRUE(kivo.waitForStarted(10000));

    std::optional<xcb_window_t> window;
    QElapsedTimer clock;
    clock.start();
    while (!(window = display.FindShown("KIVO ")) && clock.elapsed() < 20000) {
        ASSERT_EQ(kivo.state(), QProcess::Running) << "kivo ended before showing its window";
        QThread::msleep(100);
    }
    ASSERT_TRUE(window) << "no window titled \"KIVO <version>\" appeared";
    EXPECT_EQ(display.Title(*window), "KIVO " + std::string(KIVO_VERSION_FOR_TESTS));
    QThread::msleep(700);  // let it finish painting

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(*window).toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    std::filesystem::create_directories(std::filesystem::path(shotPath).parent_path());
    EXPECT_TRUE(shot.save(QString::fromStdString(shotPath)));
    EXPECT_GE(shot.width(), 542);
    EXPECT_GE(shot.height(), 547);
    // The smallest screen the window is made for holds it whole.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_LE(shot.width(), screen.width());
    EXPECT_LE(shot.height(), screen.height());

    // The same window, drawn here off the display at the size kivo shows.
    kivo::TForm1 reference;
    reference.setAttribute(Qt::WA_DontShowOnScreen);
    reference.resize(shot.size());
    reference.show();
    QCoreApplication::processEvents();
    const QImage drawn = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(drawn.size(), shot.size());

    const QStringList pages = {"General Config", "Video Config", "Audio Config",
                               "Subtitles", "DVD Authoring", "Output Log"};
    QTabBar* tabs = reference.PageControl1->tabBar();
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        EXPECT_EQ(tabs->tabText(i), pages[i]);
        const QRect inTabBar = tabs->tabRect(i).adjusted(4, 4, -4, -4);
        const QRect part(tabs->mapTo(&reference, inTabBar.topLeft()), inTabBar.size());
        ASSERT_TRUE(shot.rect().contains(part));
        EXPECT_TRUE(HasDrawing(drawn, part));
        EXPECT_GE(Agreement(shot, drawn, part), 0.95)
            << "the screenshot does not show this page's tab where the window draws it";
    }

    display.AskToClose(*window);
    ASSERT_TRUE(kivo.waitForFinished(10000)) << "kivo did not end after its window was closed";
    EXPECT_EQ(kivo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivo.exitCode(), 0);
}

TEST(MainWindowOnScreen, ShowsTheSixPagesAndEndsWhenClosed) {
    if (const char* shot = std::getenv(ScreenshotVar)) {
        OnTheDisplay(shot);
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string shot = std::string(KIVO_FIXTURE_DIR) + "/screenshots/kivo-main-window.png";
    std::filesystem::remove(shot);
    std::string output;
    const int rc = kivo::test::RunProgram(
        {"xvfb-run", "-a", "-s", "-screen 0 800x600x24", "env", "QT_QPA_PLATFORM=xcb",
         std::string(ScreenshotVar) + "=" + shot, self,
         "--gtest_filter=MainWindowOnScreen.ShowsTheSixPagesAndEndsWhenClosed"},
        &output);
    EXPECT_EQ(rc, 0) << output;
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull()) << "no screenshot at " << shot;
}

}  // namespace
