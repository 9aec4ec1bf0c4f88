#include "app/script_driver.h"

#include <algorithm>

#include <cmath>
#include <istream>
#include <ostream>

#include "app/frame_capture.h"
#include "app/game_session.h"
#include "platform/ui_input.h"
#include "platform/touch_controls.h"
#include "platform/operations.h"
#include "platform/ui.h"
#include "shell/fly_gui.h"

namespace sky {

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    SplitOperationWords(line, words);  // an unclosed quote runs to the end of the line
    return words;
}

ScriptDriver::ScriptDriver(GameSession& s, std::ostream& o, FrameCapture* c) : session(s), out(o), capture(c) {}

ScriptDriver::~ScriptDriver() = default;

bool ScriptDriver::Step() {
    if (ended) return false;
    if (!frameHook) {
        session.Frame();
        return true;
    }
    ended = !frameHook();
    return !ended;
}

void ScriptDriver::Steps(long long count) {
    for (; count > 0 && Step(); --count) {
    }
}

void ScriptDriver::Answer(const Json& answer) {
    out << answer.dump(-1, ' ', false, Json::error_handler_t::replace) << "\n";
    out.flush();
}

void ScriptDriver::Error(const std::string& message) { Answer(Json{{"error", message}}); }

namespace {

std::string KindOf(const Node& node) {
    std::string kind;
    for (const auto& component : node.components()) {
        std::string_view name = component->KindName();
        if (name == "RectTransform") continue;
        if (!kind.empty()) kind += "+";
        kind += name;
    }
    return kind.empty() ? "Node" : kind;
}

void ListTree(const Node& node, Json& list) {
    for (const auto& child : node.children()) {
        list.push_back(Json{{"path", child->Path()},
                            {"kind", KindOf(*child)},
                            {"active", child->activeSelf()},
                            {"visible", child->activeInHierarchy()}});
        ListTree(*child, list);
    }
}

// Every number of a command goes through here (those of `call` through the
// operations' own reader, which refuses the same): a NaN or an infinity is
// no number, and a NaN would pass every range check after it.
bool ParseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end == text.c_str() + text.size() && std::isfinite(out);
}

}  // namespace

bool ScriptDriver::RunLine(const std::string& line) {
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& command = words[0];
    auto needs = [&](size_t count) {
        if (words.size() == count + 1) return true;
        Error(command + " takes " + std::to_string(count) + " argument(s)");
        return false;
    };
    auto findNode = [&](const std::string& path) -> Node* {
        Node* node = session.world().Find(path);
        if (!node) Error("no node " + path);
        return node;
    };

    if (command == "quit") return false;
    if (command == "wait") {
        double seconds = 0;
        if (!needs(1)) return true;
        if (!ParseNumber(words[1], seconds) || seconds < 0 || seconds > 1e6) return Error("wait takes seconds"), true;
        Steps(session.TakeFrames(seconds));
    } else if (command == "until") {
        // Frames until the screen shows, for at most `limitSec` of game time.
        double limitSec = 0;
        if (!needs(2)) return true;
        static const char* kScreens[] = {"loading", "mainMenu", "battle", "results"};
        if (std::find(std::begin(kScreens), std::end(kScreens), words[1]) == std::end(kScreens))
            return Error("until takes a screen: loading, mainMenu, battle or results"), true;
        if (!ParseNumber(words[2], limitSec) || limitSec < 0 || limitSec > 1e6)
            return Error("until takes a screen and at most how many seconds"), true;
        const double start = session.world().time().UnscaledNow();  // a paused game still ends the wait
        while (session.Screen() != words[1] && session.world().time().UnscaledNow() - start < limitSec && Step()) {
        }
        const bool reached = session.Screen() == words[1];
        Answer(Json{{"until", words[1]}, {"reached", reached}, {"seconds", json_detail::ShortestFloat(static_cast<float>(session.world().time().UnscaledNow() - start))}});
    } else if (command == "frames") {
        double count = 0;
        if (!needs(1)) return true;
        if (!ParseNumber(words[1], count) || count < 0 || count > 1e8 || count != std::floor(count))
            return Error("frames takes a whole number"), true;
        Steps(static_cast<long long>(count));
    } else if (command == "tree") {
        Json list = Json::array();
        ListTree(session.world().Root(), list);
        Answer(Json{{"tree", list}});
    } else if (command == "tap" || command == "press" || command == "release") {
        if (!needs(1)) return true;
        Node* node = findNode(words[1]);
        if (!node) return true;
        std::string error;
        bool ok = command == "tap" ? Tap(*node, error) : command == "press" ? Press(*node, error) : Release(*node, error);
        if (!ok) Error(error);
    } else if (command == "text") {
        if (!needs(1)) return true;
        Node* node = findNode(words[1]);
        if (!node) return true;
        auto* label = node->GetComponent<Label>();
        if (!label) return Error("not a label: " + words[1]), true;
        Answer(Json{{"text", label->Text()}});
    } else if (command == "value") {
        if (!needs(1)) return true;
        Node* node = findNode(words[1]);
        if (!node) return true;
        if (auto* slider = node->GetComponent<Slider>()) {
            Answer(Json{{"value", json_detail::ShortestFloat(slider->Value())}});
        } else if (auto* image = node->GetComponent<Image>()) {
            Answer(Json{{"value", json_detail::ShortestFloat(image->fillAmount)}});
        } else {
            Error("not a slider or an image: " + words[1]);
        }
    } else if (command == "visible") {
        if (!needs(1)) return true;
        Node* node = findNode(words[1]);
        if (!node) return true;
        Answer(Json{{"visible", node->activeInHierarchy()}});
    } else if (command == "call") {
        if (words.size() < 2) return Error("call takes Component.Operation and its arguments"), true;
        std::vector<std::string> args(words.begin() + 2, words.end());
        Json result;
        std::string error;
        if (!session.world().operations().Call(words[1], args, result, error)) return Error(error), true;
        if (!result.is_null()) Answer(Json{{"result", result}});
    } else if (command == "axis") {
        double x = 0;
        double y = 0;
        if (!needs(2)) return true;
        if (!ParseNumber(words[1], x) || !ParseNumber(words[2], y)) return Error("axis takes two numbers"), true;
        FlyGUI* gui = FlyGUI::init;
        if (!gui) return Error("no aiming control"), true;
        // An axis is -1 to 1, as the controls themselves give it; clamped
        // before it becomes a float, which a huge double would not fit.
        const glm::vec2 axes(static_cast<float>(std::clamp(x, -1.0, 1.0)), static_cast<float>(std::clamp(y, -1.0, 1.0)));
        if (gui->myJoistic) gui->myJoistic->SetInput(axes);
        if (gui->myTouchPad) gui->myTouchPad->SetInput(axes);
    } else if (command == "records") {
        Answer(session.Records());
    } else if (command == "state") {
        Answer(session.State());
    } else if (command == "drag") {
        if (!needs(2)) return true;
        Node* from = findNode(words[1]);
        if (!from) return true;
        Node* to = findNode(words[2]);
        if (!to) return true;
        if (!from->activeInHierarchy()) return Error("widget is hidden: " + words[1]), true;
        if (!from->GetComponent<RectTransform>() || !to->GetComponent<RectTransform>())
            return Error("drag needs two interface widgets"), true;
        Drag(*from, *to);
    } else if (command == "screenshot") {
        if (!needs(1)) return true;
        if (!capture) {
            ownCapture = std::make_unique<FrameCapture>(session);
            capture = ownCapture.get();
        }
        std::string error;
        if (!capture->Save(words[1], error)) return Error(error), true;
        const glm::ivec2 size = capture->FrameSize();
        Answer(Json{{"screenshot", words[1]}, {"width", size.x}, {"height", size.y}});
    } else {
        Error("unknown command: " + command);
    }
    return !ended;
}

void ScriptDriver::Drag(Node& from, Node& to) {
    auto centre = [](const Node& node) {
        const auto corners = node.GetComponent<RectTransform>()->WorldCorners();
        return glm::vec2(corners[0] + corners[2]) * 0.5f;
    };
    // As a hand would: press, move in a few steps a frame apart (past the
    // drag threshold at once), release over the target.
    EventSystem& events = EventSystem::Of(session.world());
    const glm::vec2 start = centre(from);
    const glm::vec2 end = centre(to);
    constexpr int kSteps = 6;
    events.PointerDown(EventSystem::kMouse, start);
    Step();
    for (int i = 1; i <= kSteps; ++i) {
        events.PointerMove(EventSystem::kMouse, glm::mix(start, end, static_cast<float>(i) / kSteps));
        Step();
    }
    events.PointerUp(EventSystem::kMouse, end);
    Step();
}

int ScriptDriver::Run(std::istream& in) {
    std::string line;
    while (std::getline(in, line))
        if (!RunLine(line)) return 0;
    return 0;
}

}  // namespace sky
