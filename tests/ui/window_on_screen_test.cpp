// The real program on a real X display: `kivo` shows its main window with
// the six pages, switches between them when their tabs are clicked, and
// ends cleanly when the window is closed, keeping its settings; a second
// start of the same program file shows the notice and ends, while a copy in
// another folder runs and a crashed instance blocks nothing; a missing tool
// is reported at start-up and the program goes on; a movie added through
// the window's dialog becomes a disc, an exit asked for during the run is
// refused, and the list is there at the next start.
//
// Each test runs itself a second time under xvfb-run on the xcb platform;
// that inner run starts kivo from a program folder of its own, finds its
// windows on the display, takes screenshots, compares what it shows with
// what the window draws, and closes windows the way a window manager does.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "support/fixtures.h"
#include "ui/main_window.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* InnerVar = "KIVO_ON_SCREEN_INNER";
const std::string Version = KIVO_VERSION_FOR_TESTS;

// Just what the tests need of the X protocol.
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

    QRect Geometry(xcb_window_t w) {
        auto geometry = std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)>(
            xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, w), nullptr), &free);
        auto place = std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&free)>(
            xcb_translate_coordinates_reply(conn_, xcb_translate_coordinates(conn_, w, root_, 0, 0), nullptr), &free);
        if (!geometry || !place) return {};
        return QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    }

    // The shown top-level windows whose title starts with `prefix` (or is
    // `prefix`, when `exact`), in stacking order.
    std::vector<xcb_window_t> Shown(const std::string& prefix, bool exact = false) {
        std::vector<xcb_window_t> found;
        auto tree = std::unique_ptr<xcb_query_tree_reply_t, decltype(&free)>(
            xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr), &free);
        if (!tree) return found;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const std::string title = Title(children[i]);
            const bool match = exact ? title == prefix : title.rfind(prefix, 0) == 0;
            if (match && Viewable(children[i])) found.push_back(children[i]);
        }
        return found;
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

    // A click of the first mouse button at (x, y) of the window.
    void Click(xcb_window_t w, int x, int y) {
        const QRect at = Geometry(w);
        for (const uint8_t type : {uint8_t(XCB_BUTTON_PRESS), uint8_t(XCB_BUTTON_RELEASE)}) {
            xcb_button_press_event_t event{};
            event.response_type = type;
            event.detail = 1;
            event.time = XCB_CURRENT_TIME;
            event.root = root_;
            event.event = w;
            event.child = XCB_NONE;
            event.root_x = static_cast<int16_t>(at.x() + x);
            event.root_y = static_cast<int16_t>(at.y() + y);
            event.event_x = static_cast<int16_t>(x);
            event.event_y = static_cast<int16_t>(y);
            event.state = type == XCB_BUTTON_RELEASE ? XCB_BUTTON_MASK_1 : 0;
            event.same_screen = 1;
            xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            xcb_flush(conn_);
            QThread::msleep(50);
        }
    }

    // Types `text` (printable ASCII) into the window's focused control, as
    // the keyboard does; a keysym of 0xff0d in the text stands for Return.
    void Type(xcb_window_t w, const std::u32string& keysyms) {
        const xcb_setup_t* setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto mapping = std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&free)>(
            xcb_get_keyboard_mapping_reply(
                conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr),
            &free);
        ASSERT_TRUE(mapping);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping.get());
        const int per = mapping->keysyms_per_keycode;
        for (const char32_t sym : keysyms) {
            int keycode = 0;
            bool shifted = false;
            for (int k = 0; k < count && !keycode; ++k) {
                if (syms[k * per] == sym) keycode = setup->min_keycode + k;
                else if (per > 1 && syms[k * per + 1] == sym) keycode = setup->min_keycode + k, shifted = true;
            }
            ASSERT_NE(keycode, 0) << "no key types " << static_cast<unsigned>(sym);
            for (const uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
                xcb_key_press_event_t event{};
                event.response_type = type;
                event.detail = static_cast<xcb_keycode_t>(keycode);
                event.time = XCB_CURRENT_TIME;
                event.root = root_;
                event.event = w;
                event.child = XCB_NONE;
                event.state = shifted ? XCB_MOD_MASK_SHIFT : 0;
                event.same_screen = 1;
                xcb_send_event(conn_, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
            }
            xcb_flush(conn_);
            QThread::msleep(10);
        }
    }

private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
};

constexpr char32_t ReturnKey = 0xff0d;

// Waits up to `ms` for `ready`; false when it never came.
bool WaitFor(const std::function<bool()>& ready, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms) return false;
        QThread::msleep(100);
    }
    return true;
}

QImage Grab(xcb_window_t w) {
    return QGuiApplication::primaryScreen()->grabWindow(w).toImage().convertToFormat(QImage::Format_RGB32);
}

// Share of the pixels of `part` that two pictures show alike, within a small colour tolerance.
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

std::string ShotPath(const std::string& name) {
    const fs::path folder = fs::path(KIVO_FIXTURE_DIR) / "screenshots";
    fs::create_directories(folder);
    return (folder / (name + ".png")).string();
}

// One start of kivo from a program folder, home and work folder of its own.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& sub = "program") : folder_(dir_.path() / sub) {
        kivo_ = kivo::test::MakeProgramFolder(folder_);
        fs::create_directories(dir_.path() / "home");
        fs::create_directories(dir_.path() / "work");
    }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    // A file of the folder kivo is started in, where its log is.
    std::string Work(const std::string& name) const { return (dir_.path() / "work" / name).string(); }
    // A file of the home folder, the output folder of a first start.
    std::string Home(const std::string& name) const { return (dir_.path() / "home" / name).string(); }

    std::unique_ptr<QProcess> Start() const {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setWorkingDirectory(QString::fromStdString((dir_.path() / "work").string()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString((dir_.path() / "home").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_.path() / "home" / ".config").string()));
        process->setProcessEnvironment(env);
        process->start(QString::fromStdString(kivo_), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        return process;
    }

private:
    kivo::test::TempDir dir_;
    fs::path folder_;
    std::string kivo_;
};

// The main window of a running kivo: its title is the caption with the version.
std::optional<xcb_window_t> MainWindowOf(XDisplay& display, QProcess& kivo) {
    std::optional<xcb_window_t> window;
    WaitFor([&] {
        EXPECT_EQ(kivo.state(), QProcess::Running) << "kivo ended before showing its window";
        if (kivo.state() != QProcess::Running) return true;
        for (xcb_window_t w : display.Shown("KIVO " + Version, true))
            if (display.Geometry(w).width() >= 542) window = w;
        return window.has_value();
    });
    return window;
}

// The main window drawn off the screen at the size of the one shown, to
// tell where its controls are and what they show.
std::unique_ptr<kivo::TForm1> ReferenceWindow(const QSize& size) {
    auto reference = std::make_unique<kivo::TForm1>();
    reference->setAttribute(Qt::WA_DontShowOnScreen);
    reference->resize(size);
    reference->show();
    QCoreApplication::processEvents();
    return reference;
}

void EndsCleanly(XDisplay& display, xcb_window_t window, QProcess& kivo) {
    display.AskToClose(window);
    ASSERT_TRUE(kivo.waitForFinished(10000)) << "kivo did not end after its window was closed";
    EXPECT_EQ(kivo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kivo.exitCode(), 0);
}

void ShowsTheSixPages() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    ProgramFolder program;
    auto kivo = program.Start();
    const std::optional<xcb_window_t> window = MainWindowOf(display, *kivo);
    ASSERT_TRUE(window) << "no window titled \"KIVO " << Version << "\" appeared";
    QThread::msleep(700);  // let it finish painting

    QImage shot = Grab(*window);
    ASSERT_FALSE(shot.isNull());
    EXPECT_GE(shot.width(), 542);
    EXPECT_GE(shot.height(), 547);
    // The smallest screen the window is made for holds it whole.
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_LE(shot.width(), screen.width());
    EXPECT_LE(shot.height(), screen.height());

    // The same window, drawn here off the display at the size kivo shows.
    const auto owned = ReferenceWindow(shot.size());
    kivo::TForm1& reference = *owned;

    const QStringList pages = {"General Config", "Video Config", "Audio Config",
                               "Subtitles", "DVD Authoring", "Output Log"};
    QTabBar* tabs = reference.PageControl1->tabBar();
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(pages[i].toStdString());
        EXPECT_EQ(tabs->tabText(i), pages[i]);
        // A click on the page's tab, as the user does.
        const QRect inTabBar = tabs->tabRect(i);
        const QPoint centre = tabs->mapTo(&reference, inTabBar.center());
        display.Click(*window, centre.x(), centre.y());
        QThread::msleep(500);
        shot = Grab(*window);
        EXPECT_TRUE(shot.save(QString::fromStdString(ShotPath("kivo-page-" + std::to_string(i + 1)))));

        reference.PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QImage drawn = reference.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(drawn.size(), shot.size());
        const QRect inner = inTabBar.adjusted(4, 4, -4, -4);
        const QRect tab(tabs->mapTo(&reference, inner.topLeft()), inner.size());
        EXPECT_TRUE(HasDrawing(drawn, tab));
        EXPECT_GE(Agreement(shot, drawn, tab), 0.95)
            << "the screenshot does not show this page's tab where the window draws it";
        // The page itself, all but the log's lines and the fields the
        // start-up filled in (which the reference does not show).
        QWidget* page = reference.PageControl1->currentWidget();
        const QRect area(page->mapTo(&reference, QPoint(0, 0)), page->size());
        if (i != 5 && i != 0) {
            EXPECT_GE(Agreement(shot, drawn, area), 0.9) << "the click did not bring up this page";
        }
    }

    EndsCleanly(display, *window, *kivo);
    // The exit kept the settings beside the program.
    const kivo::IniFile kept(program.File("kivo.ini"));
    EXPECT_EQ(kept.ReadString("General", "INI_Version", ""), "2");
    EXPECT_TRUE(kept.ValueExists("General", "Cols1"));
}

void ASecondStartEndsAndACrashedOneBlocksNothing() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    ProgramFolder program;
    auto first = program.Start();
    const std::optional<xcb_window_t> window = MainWindowOf(display, *first);
    ASSERT_TRUE(window);

    // The second start shows its notice in a plain box of its own.
    auto second = program.Start();
    std::vector<xcb_window_t> notice;
    ASSERT_TRUE(WaitFor([&] { return !(notice = display.Shown("kivo", true)).empty(); }))
        << "no notice of the instance already running";
    QThread::msleep(500);
    const QImage box = Grab(notice.front());
    EXPECT_TRUE(box.save(QString::fromStdString(ShotPath("kivo-second-start"))));
    EXPECT_TRUE(display.Shown("KIVO " + Version, true).size() == 1) << "the second start shows no main window";
    display.AskToClose(notice.front());
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // A copy in another folder is another program and runs beside it.
    ProgramFolder copy("copy");
    auto other = copy.Start();
    ASSERT_TRUE(WaitFor([&] { return display.Shown("KIVO " + Version, true).size() == 2; }))
        << "the copy in another folder did not come up";
    EndsCleanly(display, display.Shown("KIVO " + Version, true).back(), *other);

    // A crashed instance leaves its lock behind, which blocks nothing.
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(10000));
    auto third = program.Start();
    const std::optional<xcb_window_t> again = MainWindowOf(display, *third);
    ASSERT_TRUE(again) << "the start after a crash was refused";
    EndsCleanly(display, *again, *third);
}

void AMissingToolIsReportedAndTheProgramGoesOn() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    ProgramFolder program;
    kivo::test::WriteFile(program.File("kivo.ini"), "[Video]\r\nPath=" + program.File("CCE/cce.exe") + "\r\n");
    auto kivo = program.Start();

    // Boxes carry the window's caption; they are the windows smaller than it.
    auto boxes = [&] {
        std::vector<xcb_window_t> found;
        for (xcb_window_t w : display.Shown("KIVO " + Version, true))
            if (display.Geometry(w).width() < 542) found.push_back(w);
        return found;
    };
    for (const char* name : {"kivo-missing-files", "kivo-missing-files-error"}) {
        std::vector<xcb_window_t> shown;
        ASSERT_TRUE(WaitFor([&] { return !(shown = boxes()).empty(); })) << "no box for " << name;
        QThread::msleep(500);
        EXPECT_TRUE(Grab(shown.front()).save(QString::fromStdString(ShotPath(name))));
        display.AskToClose(shown.front());
        ASSERT_TRUE(WaitFor([&] {
            const std::vector<xcb_window_t> now = boxes();
            return now.empty() || now.front() != shown.front();
        }));
    }
    // The start-up went on to its end: the window stays up without a box.
    QThread::msleep(500);
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(kivo->state(), QProcess::Running);
    const std::optional<xcb_window_t> window = MainWindowOf(display, *kivo);
    ASSERT_TRUE(window);
    EndsCleanly(display, *window, *kivo);
}

// 2 s of a movie with sound, as a user's AVI.
std::string UsersMovie() {
    return kivo::test::MakeClip(
        "on_screen_movie.avi",
        {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=2,gblur=sigma=1", "-f", "lavfi", "-i",
         "sine=d=2:sample_rate=48000", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-ac", "2"});
}

// How often the log holds `text`.
int Occurrences(const std::string& log, const std::string& text) {
    int n = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

// A movie with its subtitles, added through the window's dialog, becomes a
// disc with a menu and an image, as kivo.ini asks; an exit asked for during
// the run is answered No and the run goes on; the next start finds the list.
void AMovieAddedThroughTheWindowBecomesADiscAndIsThereAtTheNextStart() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    ProgramFolder program;
    const std::string movie = program.Work("on_screen_movie.avi");
    fs::copy_file(UsersMovie(), movie);
    kivo::test::WriteFile(program.Work("on_screen_movie.srt"),
                          "1\r\n00:00:00,200 --> 00:00:01,600\r\nOn the screen\r\n\r\n");
    kivo::test::WriteFile(program.File("kivo.ini"), "[Author]\r\nIso=1\r\nMenu=1\r\n");
    auto kivo = program.Start();
    const std::optional<xcb_window_t> window = MainWindowOf(display, *kivo);
    ASSERT_TRUE(window);

    // "+", the movie's path typed into the dialog, Return.
    const auto owned = ReferenceWindow(display.Geometry(*window).size());
    kivo::TForm1& reference = *owned;
    const QPoint add = reference.movieGrid.btnAdd->mapTo(&reference, reference.movieGrid.btnAdd->rect().center());
    display.Click(*window, add.x(), add.y());
    std::vector<xcb_window_t> dialog;
    ASSERT_TRUE(WaitFor([&] { return !(dialog = display.Shown("Select Movie(s)", true)).empty(); }))
        << "the movie dialog did not open";
    QThread::msleep(500);
    display.Type(dialog.front(), std::u32string(movie.begin(), movie.end()) + ReturnKey);
    ASSERT_TRUE(WaitFor([&] { return display.Shown("Select Movie(s)", true).empty(); }));
    const std::string log = program.Work("kivo.log");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(kivo::test::ReadFile(log), "[" + movie + "]") == 1; }))
        << kivo::test::ReadFile(log);
    QThread::msleep(1000);
    EXPECT_TRUE(Grab(*window).save(QString::fromStdString(ShotPath("kivo-movie-added"))));

    // "Encode": the whole road to the disc.
    const QPoint encode = reference.btnEncode->mapTo(&reference, reference.btnEncode->rect().center());
    display.Click(*window, encode.x(), encode.y());
    ASSERT_TRUE(WaitFor([&] { return kivo::test::ReadFile(log).find("Movie #1 = ") != std::string::npos; }))
        << kivo::test::ReadFile(log);
    // The close box while the run is active asks first; closing the question
    // answers No, and the run goes on.
    display.AskToClose(*window);
    std::vector<xcb_window_t> question;
    ASSERT_TRUE(WaitFor([&] {
        question.clear();
        for (xcb_window_t w : display.Shown("KIVO " + Version, true))
            if (display.Geometry(w).width() < 542) question.push_back(w);
        return !question.empty();
    })) << "no question before ending a run";
    QThread::msleep(300);
    EXPECT_TRUE(Grab(question.front()).save(QString::fromStdString(ShotPath("kivo-exit-during-run"))));
    display.AskToClose(question.front());
    EXPECT_TRUE(WaitFor(
        [&] {
            const std::string text = kivo::test::ReadFile(log);
            return text.find("ALL DONE!") != std::string::npos ||
                   text.find("errors were detected") != std::string::npos;
        },
        300000))
        << kivo::test::ReadFile(log);
    QThread::msleep(500);
    EXPECT_TRUE(Grab(*window).save(QString::fromStdString(ShotPath("kivo-run-done"))));
    EXPECT_NE(kivo::test::ReadFile(log).find("ALL DONE!"), std::string::npos) << kivo::test::ReadFile(log);
    EXPECT_EQ(kivo->state(), QProcess::Running);

    // The image holds the disc with its menu.
    std::string listing;
    EXPECT_EQ(kivo::test::RunProgram({"isoinfo", "-f", "-i", program.Home("DVD.ISO")}, &listing), 0);
    EXPECT_NE(listing.find("/VIDEO_TS/VIDEO_TS.IFO"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/VIDEO_TS/VIDEO_TS.VOB"), std::string::npos) << "no menu on the disc:\n" << listing;
    EXPECT_NE(listing.find("/VIDEO_TS/VTS_01_1.VOB"), std::string::npos) << listing;

    EndsCleanly(display, *window, *kivo);
    const kivo::IniFile kept(program.File("kivo.ini"));
    EXPECT_EQ(kept.ReadString("Movie1", "path", ""), movie);
    EXPECT_EQ(kept.ReadString("Author", "Iso", ""), "1");
    EXPECT_EQ(kept.ReadString("Author", "Menu", ""), "1");

    // The next start finds the list it left.
    auto again = program.Start();
    const std::optional<xcb_window_t> second = MainWindowOf(display, *again);
    ASSERT_TRUE(second);
    EXPECT_TRUE(WaitFor([&] { return Occurrences(kivo::test::ReadFile(log), "[" + movie + "]") == 2; }));
    EndsCleanly(display, *second, *again);
}

// The processes below `root` (its children, theirs, ...), by reading /proc.
struct ProcessEntry {
    pid_t pid = 0, parent = 0, session = 0;
    char state = 0;
    std::string exe;
};
std::vector<ProcessEntry> Processes() {
    std::vector<ProcessEntry> all;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = kivo::test::ReadFile(entry.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        ProcessEntry p;
        p.pid = std::stoi(name);
        int parent = 0, group = 0, session = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d %d", &p.state, &parent, &group, &session) != 4) continue;
        p.parent = parent;
        p.session = session;
        std::error_code ec;
        p.exe = fs::read_symlink(entry.path() / "exe", ec).string();
        all.push_back(p);
    }
    return all;
}
std::vector<ProcessEntry> Descendants(pid_t root) {
    const std::vector<ProcessEntry> all = Processes();
    std::vector<ProcessEntry> found;
    std::vector<pid_t> parents = {root};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcessEntry& p : all)
            if (p.parent == parent) found.push_back(p), parents.push_back(p.pid);
    }
    return found;
}

// kill -9 of the program during an encode (a crash does the same): the
// encoder and the real ffmpeg under it end with it instead of writing on
// into the output folder.
void AKilledProgramTakesItsToolsWithIt() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    ProgramFolder program;
    const std::string movie = program.Work("long_movie.avi");
    fs::copy_file(kivo::test::MakeClip(
                      "on_screen_movie_30s.avi",
                      {"-f", "lavfi", "-i", "testsrc2=s=352x288:r=25:d=30,gblur=sigma=1", "-f", "lavfi", "-i",
                       "sine=d=30:sample_rate=48000", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame", "-ac", "2"}),
                  movie);
    kivo::test::WriteFile(program.File("kivo.ini"), "[Movie1]\r\npath=" + movie + "\r\n");
    auto kivo = program.Start();
    const pid_t pid = static_cast<pid_t>(kivo->processId());
    const std::optional<xcb_window_t> window = MainWindowOf(display, *kivo);
    ASSERT_TRUE(window);
    const std::string log = program.Work("kivo.log");
    ASSERT_TRUE(WaitFor([&] { return Occurrences(kivo::test::ReadFile(log), "[" + movie + "]") == 1; }))
        << kivo::test::ReadFile(log);
    QThread::msleep(500);

    const auto reference = ReferenceWindow(display.Geometry(*window).size());
    const QPoint encode = reference->btnEncode->mapTo(reference.get(), reference->btnEncode->rect().center());
    display.Click(*window, encode.x(), encode.y());
    // The encoder at work, with the real ffmpeg under it.
    std::vector<ProcessEntry> tools;
    ASSERT_TRUE(WaitFor(
        [&] {
            tools = Descendants(pid);
            const auto runs = [&](const std::string& exe) {
                return std::any_of(tools.begin(), tools.end(), [&](const ProcessEntry& p) { return p.exe == exe; });
            };
            return runs(program.File("quenc")) && runs("/usr/bin/ffmpeg");
        },
        60000))
        << kivo::test::ReadFile(log);

    ::kill(pid, SIGKILL);
    ASSERT_TRUE(kivo->waitForFinished(10000));
    // Nothing of those processes, nor of their sessions, is left soon after.
    const auto left = [&] {
        std::vector<ProcessEntry> found;
        for (const ProcessEntry& p : Processes()) {
            if (p.state == 'Z') continue;
            for (const ProcessEntry& t : tools)
                if (p.pid == t.pid || p.session == t.session) {
                    found.push_back(p);
                    break;
                }
        }
        return found;
    };
    std::vector<ProcessEntry> still;
    EXPECT_TRUE(WaitFor([&] { return (still = left()).empty(); }, 2000))
        << still.size() << " processes of the run are left, " << still.front().exe;
}

// A screen of 120 dots per inch where Qt does not scale device pixels: the
// start-up scales the grid's columns once, and the widths kivo.ini keeps
// come back unchanged at the next start instead of widening each time.
void TheGridKeepsItsWidthsFromStartToStartAt120Dpi() {
    XDisplay display;
    ASSERT_TRUE(display.ok()) << "no X display";
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(qRound(screen->logicalDotsPerInch()), 120);
    ASSERT_EQ(screen->devicePixelRatio(), 1.0);
    // The columns as the window makes them at this screen's font.
    std::array<int, 9> made{};
    {
        kivo::TForm1 reference;
        for (int c = 0; c < 9; ++c) made[static_cast<std::size_t>(c)] = reference.movieGrid.StringGrid1->columnWidth(c);
    }
    ProgramFolder program;
    std::array<std::array<int, 9>, 2> kept{};
    for (auto& widths : kept) {
        auto kivo = program.Start();
        const std::optional<xcb_window_t> window = MainWindowOf(display, *kivo);
        ASSERT_TRUE(window);
        EndsCleanly(display, *window, *kivo);
        const kivo::IniFile ini(program.File("kivo.ini"));
        for (int c = 0; c < 9; ++c)
            widths[static_cast<std::size_t>(c)] = ini.ReadInteger("General", "Cols" + std::to_string(c), -1);
    }
    // Scaled once, from the window's own width; the widest give way to one
    // width they share where the scaled columns pass the grid's width.
    const int shared = *std::max_element(kept[0].begin(), kept[0].end());
    for (std::size_t c = 0; c < 9; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(kept[0][c], std::min(made[c] * 120 / 96, shared));
        EXPECT_EQ(kept[1][c], kept[0][c]) << "the next start widened the column again";
    }
}

// Runs the named test again under xvfb-run, where it takes the inner branch;
// `env` adds variables (NAME=value) to its environment.
void UnderXvfb(const std::string& test, const std::vector<std::string>& env = {}) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = {"xvfb-run", "-a", "-s", "-screen 0 800x600x24", "env", "QT_QPA_PLATFORM=xcb",
                                     std::string(InnerVar) + "=1"};
    argv.insert(argv.end(), env.begin(), env.end());
    argv.push_back(self);
    argv.push_back("--gtest_filter=" + test);
    std::string output;
    const int rc = kivo::test::RunProgram(argv, &output);
    EXPECT_EQ(rc, 0) << output;
}

bool Inner() { return std::getenv(InnerVar) != nullptr; }

TEST(MainWindowOnScreen, ShowsTheSixPagesAndEndsWhenClosed) {
    if (Inner()) return ShowsTheSixPages();
    UnderXvfb("MainWindowOnScreen.ShowsTheSixPagesAndEndsWhenClosed");
    EXPECT_FALSE(QImage(QString::fromStdString(ShotPath("kivo-page-6"))).isNull());
}

TEST(MainWindowOnScreen, ASecondStartEndsAndACrashedOneBlocksNothing) {
    if (Inner()) return ASecondStartEndsAndACrashedOneBlocksNothing();
    UnderXvfb("MainWindowOnScreen.ASecondStartEndsAndACrashedOneBlocksNothing");
}

TEST(MainWindowOnScreen, AMissingToolIsReportedAndTheProgramGoesOn) {
    if (Inner()) return AMissingToolIsReportedAndTheProgramGoesOn();
    UnderXvfb("MainWindowOnScreen.AMissingToolIsReportedAndTheProgramGoesOn");
}

TEST(MainWindowOnScreen, AMovieAddedThroughTheWindowBecomesADiscAndIsThereAtTheNextStart) {
    if (Inner()) return AMovieAddedThroughTheWindowBecomesADiscAndIsThereAtTheNextStart();
    UnderXvfb("MainWindowOnScreen.AMovieAddedThroughTheWindowBecomesADiscAndIsThereAtTheNextStart");
}

TEST(MainWindowOnScreen, AKilledProgramTakesItsToolsWithIt) {
    if (Inner()) return AKilledProgramTakesItsToolsWithIt();
    UnderXvfb("MainWindowOnScreen.AKilledProgramTakesItsToolsWithIt");
}

TEST(MainWindowOnScreen, TheGridKeepsItsWidthsFromStartToStartAt120Dpi) {
    if (Inner()) return TheGridKeepsItsWidthsFromStartToStartAt120Dpi();
    // Qt's own scaling off, so the program scales for the screen itself.
    UnderXvfb("MainWindowOnScreen.TheGridKeepsItsWidthsFromStartToStartAt120Dpi",
              {"QT_FONT_DPI=120", "QT_ENABLE_HIGHDPI_SCALING=0"});
}

}  // namespace
