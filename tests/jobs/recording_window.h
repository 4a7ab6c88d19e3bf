#pragma once
// A window that records the boxes the core shows and the refreshes it asks for.
#include <string>
#include <vector>

#include "foundation/window_bridge.h"

namespace kivo::test {

class RecordingWindow : public WindowBridge {
public:
    RecordingWindow() { SetWindow(this); }
    ~RecordingWindow() override { SetWindow(nullptr); }

    MsgResult ShowMessage(MsgType type, const std::string& text, MsgButtons buttons) override {
        messages.push_back(text);
        types.push_back(type);
        return WindowBridge::ShowMessage(type, text, buttons);
    }
    void MovieGridChanged(int row) override { gridRows.push_back(row); }
    void PlanChanged() override { ++planRefreshes; }

    std::vector<std::string> messages;
    std::vector<MsgType> types;
    std::vector<int> gridRows;
    int planRefreshes = 0;
};

}  // namespace kivo::test
