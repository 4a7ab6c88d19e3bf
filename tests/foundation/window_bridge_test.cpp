#include "foundation/window_bridge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordingWindow : kivo::WindowBridge {
    std::vector<std::string> lines;
    void AppendLogLine(const std::string& line) override { lines.push_back(line); }
    kivo::MsgResult ShowMessage(kivo::MsgType, const std::string&, kivo::MsgButtons) override {
        return kivo::MsgResult::No;
    }
};

TEST(WindowBridge, InstalledWindowReceivesCallsAndNullRestoresSilentOne) {
    RecordingWindow w;
    kivo::SetWindow(&w);
    kivo::Window().AppendLogLine("x");
    EXPECT_EQ(kivo::Window().ShowMessage(kivo::MsgType::Confirmation, "q", kivo::MsgButtons::YesNo),
              kivo::MsgResult::No);
    kivo::SetWindow(nullptr);
    kivo::Window().AppendLogLine("not recorded");
    EXPECT_EQ(w.lines, std::vector<std::string>{"x"});
    // The silent window takes the first button, so a headless run never refuses.
    EXPECT_EQ(kivo::Window().ShowMessage(kivo::MsgType::Confirmation, "q", kivo::MsgButtons::YesNo),
              kivo::MsgResult::Yes);
}

}  // namespace
