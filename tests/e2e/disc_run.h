#pragma once
// Whole runs of the program: movies added through the window's "+" button,
// the run started by its Encode button and driven by its timer, with the
// stand-ins, the ffmpeg front and the real ffmpeg, mplex, spumux, dvdauthor
// and mkisofs. Every box the run shows is recorded and answered with its
// default button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "engine/run_tick.h"
#include "engine/stage_bodies.h"
#include "jobs/movie_list.h"
#include "jobs/run_record.h"
#include "jobs/settings_records.h"
#include "support/list_window.h"
#include "support/modal_answers.h"

namespace kivo::test {

class DiscRun : public ListWindowTest {
protected:
    // Also between the cases of a table: the folders emptied, a new window.
    void SetUp() override {
        namespace fs = std::filesystem;
        for (const fs::path& folder : {program.path(), out.path(), films.path()})
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        ListWindowTest::SetUp();
        InstallStageBodies();
        // The program folder holds the stand-ins, the batch interpreter, the
        // menu clips and the encoder templates, as the build leaves them.
        for (const char* f : {"dgindex", "quenc", "ffmpeg", "notepad", "kivobatch", "kivo_pal.mpg", "kivo_ntsc.mpg",
                              "TemplateECL.ECL", "Template270.ECL"})
            fs::create_symlink(BinDir() + "/" + f, program.path() / f);
        const std::string output = PathSettings().outputFolder;
        PathSettings() = DefaultPathsRec();
        PathSettings().outputFolder = output;
        Hidden() = HiddenSettings{};
        // Any box the run shows is recorded and answered with its default button.
        boxes.clear();
        boxWatch.setInterval(100);
        QObject::disconnect(&boxWatch, nullptr, nullptr, nullptr);
        QObject::connect(&boxWatch, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                boxes.push_back(box->text().toStdString());
                box->defaultButton() ? box->defaultButton()->click() : box->reject();
            }
        });
        boxWatch.start();
    }
    void TearDown() override {
        boxWatch.stop();
        ListWindowTest::TearDown();
    }

    std::string Film(const std::string& clip, const std::string& name) {
        const std::string path = (films.path() / name).string();
        std::filesystem::copy_file(clip, path);
        return path;
    }
    // The movie added as the user adds it: "+" and the file dialog; a movie
    // without sound is then given `sound` in the dialog that asks for it.
    void Add(const std::string& path, const std::string& sound = "") {
        const int before = Movies().count;
        AnswerFileDialog(QString::fromStdString(path), [sound](QFileDialog*) {
            if (!sound.empty()) AnswerFileDialog(QString::fromStdString(sound), [](QFileDialog*) {});
        });
        form->findChild<QPushButton*>("btnAdd")->click();
        ASSERT_EQ(Movies().count, before + 1) << path << "\n" << Log();
    }
    // Encode, then the window's own timer until the run has ended (at most `limit` s).
    void Encode(int limit = 300) {
        form->btnEncode->click();
        ASSERT_TRUE(RunActive()) << Log() << "\n" << Boxes();
        for (int waited = 0; RunActive() && waited < limit * 10; ++waited) QTest::qWait(100);
        ASSERT_FALSE(RunActive()) << "the run did not end:\n" << Log();
    }
    std::string Log() const { return form->logPage.Memo1->toPlainText().toStdString(); }
    std::string Boxes() const {
        std::string text;
        for (const auto& b : boxes) text += b + "\n---\n";
        return text;
    }
    std::string Out(const std::string& name) const { return PathSettings().outputFolder + name; }
    std::string Vob(int titleset) const { return Out("AUTHOR/VIDEO_TS/VTS_0" + std::to_string(titleset) + "_1.VOB"); }
    int Titlesets() const {
        int n = 0;
        while (std::filesystem::exists(Out("AUTHOR/VIDEO_TS/VTS_0" + std::to_string(n + 1) + "_0.IFO"))) ++n;
        return n;
    }

    TempDir films;
    QTimer boxWatch;
    std::vector<std::string> boxes;
};

}  // namespace kivo::test
