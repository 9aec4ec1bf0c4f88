#include "app/script_driver.h"

#include <algorithm>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <istream>
#include <ostream>
#include <string_view>
#include <thread>

#include "app/frame_capture.h"
#include "app/game_session.h"
#include "platform/operations.h"
#include "platform/touch_controls.h"
#include "platform/ui.h"
#include "platform/ui_input.h"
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
    for (; count > 0 && Step(); --count) {}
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

// The commands, each a handler of its own. The driver checks the count of
// arguments of those that take a fixed one before the handler runs; the
// handlers answer and return whether the run goes on (an error never ends it).
struct ScriptCommands {
    using Words = std::vector<std::string>;
    using Handler = bool (*)(ScriptDriver&, const Words&);
    struct Command {
        std::string_view name;
        int arguments;  // exactly this many, or any number when negative
        Handler run;
    };

    static Node* FindNode(ScriptDriver& d, const std::string& path) {
        Node* node = d.session.world().Find(path);
        if (!node) d.Error("no node " + path);
        return node;
    }
    static bool Fail(ScriptDriver& d, const std::string& message) {
        d.Error(message);
        return true;
    }

    static bool Quit(ScriptDriver&, const Words&) { return false; }

    static bool Wait(ScriptDriver& d, const Words& words) {
        double seconds = 0;
        if (!ParseNumber(words[1], seconds) || seconds < 0 || seconds > 1e6) return Fail(d, "wait takes seconds");
        d.Steps(d.session.TakeFrames(seconds));
        return !d.ended;
    }

    // Frames until the screen shows, for at most `limitSec` of game time.
    static bool Until(ScriptDriver& d, const Words& words) {
        double limitSec = 0;
        static const char* kScreens[] = {"loading", "mainMenu", "battle", "results"};
        if (std::find(std::begin(kScreens), std::end(kScreens), words[1]) == std::end(kScreens))
            return Fail(d, "until takes a screen: loading, mainMenu, battle or results");
        if (!ParseNumber(words[2], limitSec) || limitSec < 0 || limitSec > 1e6)
            return Fail(d, "until takes a screen and at most how many seconds");
        GameSession& session = d.session;
        const double start = session.world().time().UnscaledNow();  // a paused game still ends the wait
        while (session.Screen() != words[1] && session.world().time().UnscaledNow() - start < limitSec && d.Step()) {}
        const bool reached = session.Screen() == words[1];
        d.Answer(Json{
            {"until", words[1]},
            {"reached", reached},
            {"seconds", json_detail::ShortestFloat(static_cast<float>(session.world().time().UnscaledNow() - start))}});
        return !d.ended;
    }

    static bool Frames(ScriptDriver& d, const Words& words) {
        double count = 0;
        if (!ParseNumber(words[1], count) || count < 0 || count > 1e8 || count != std::floor(count))
            return Fail(d, "frames takes a whole number");
        d.Steps(static_cast<long long>(count));
        return !d.ended;
    }

    static bool Tree(ScriptDriver& d, const Words&) {
        Json list = Json::array();
        ListTree(d.session.world().Root(), list);
        d.Answer(Json{{"tree", list}});
        return !d.ended;
    }

    // tap, press and release.
    static bool Touch(ScriptDriver& d, const Words& words) {
        Node* node = FindNode(d, words[1]);
        if (!node) return true;
        const std::string& command = words[0];
        std::string error;
        bool ok = command == "tap"     ? Tap(*node, error)
                  : command == "press" ? Press(*node, error)
                                       : Release(*node, error);
        if (!ok) d.Error(error);
        return !d.ended;
    }

    static bool Text(ScriptDriver& d, const Words& words) {
        Node* node = FindNode(d, words[1]);
        if (!node) return true;
        auto* label = node->GetComponent<Label>();
        if (!label) return Fail(d, "not a label: " + words[1]);
        d.Answer(Json{{"text", label->Text()}});
        return !d.ended;
    }

    static bool Value(ScriptDriver& d, const Words& words) {
        Node* node = FindNode(d, words[1]);
        if (!node) return true;
        if (auto* slider = node->GetComponent<Slider>()) {
            d.Answer(Json{{"value", json_detail::ShortestFloat(slider->Value())}});
        } else if (auto* image = node->GetComponent<Image>()) {
            d.Answer(Json{{"value", json_detail::ShortestFloat(image->fillAmount)}});
        } else {
            d.Error("not a slider or an image: " + words[1]);
        }
        return !d.ended;
    }

    static bool Visible(ScriptDriver& d, const Words& words) {
        Node* node = FindNode(d, words[1]);
        if (!node) return true;
        d.Answer(Json{{"visible", node->activeInHierarchy()}});
        return !d.ended;
    }

    // Where a widget is on the screen, for input from outside the game (a
    // browser's synthetic touch, a window's mouse): its bounding rectangle in
    // screen pixels from the top left, as windows and pages place a pointer,
    // and the screen's size in the same pixels, so that a caller whose
    // points differ from the screen's pixels (a page's CSS pixels) can scale.
    static bool Rect(ScriptDriver& d, const Words& words) {
        Node* node = FindNode(d, words[1]);
        if (!node) return true;
        const auto* rect = node->GetComponent<RectTransform>();
        if (!rect) return Fail(d, "not an interface widget: " + words[1]);
        const auto [low, high] = rect->WorldBounds();
        const ScreenSize screen = d.session.world().screen();
        auto f = [](float v) { return json_detail::ShortestFloat(v); };
        d.Answer(Json{
            {"rect", {f(low.x), f(static_cast<float>(screen.heightPx) - high.y), f(high.x - low.x), f(high.y - low.y)}},
            {"screen", {screen.widthPx, screen.heightPx}}});
        return !d.ended;
    }

    static bool Call(ScriptDriver& d, const Words& words) {
        if (words.size() < 2) return Fail(d, "call takes Component.Operation and its arguments");
        std::vector<std::string> args(words.begin() + 2, words.end());
        Json result;
        std::string error;
        if (!d.session.world().operations().Call(words[1], args, result, error)) return Fail(d, error);
        if (!result.is_null()) d.Answer(Json{{"result", result}});
        return !d.ended;
    }

    static bool Axis(ScriptDriver& d, const Words& words) {
        double x = 0;
        double y = 0;
        if (!ParseNumber(words[1], x) || !ParseNumber(words[2], y)) return Fail(d, "axis takes two numbers");
        FlyGUI* gui = FlyGUI::init;
        if (!gui) return Fail(d, "no aiming control");
        // An axis is -1 to 1, as the controls themselves give it; clamped
        // before it becomes a float, which a huge double would not fit.
        const glm::vec2 axes(static_cast<float>(std::clamp(x, -1.0, 1.0)),
                             static_cast<float>(std::clamp(y, -1.0, 1.0)));
        if (gui->myJoistic) gui->myJoistic->SetInput(axes);
        if (gui->myTouchPad) gui->myTouchPad->SetInput(axes);
        return !d.ended;
    }

    static bool Records(ScriptDriver& d, const Words&) {
        d.Answer(d.session.Records());
        return !d.ended;
    }

    static bool State(ScriptDriver& d, const Words&) {
        d.Answer(d.session.State());
        return !d.ended;
    }

    // Waits for replies, not for a span of time: one frame per look (the
    // frame drains the replies that arrived, and their callbacks may send
    // more), with a short real pause between looks while something is still
    // in flight, and a bound in real time.
    static bool Online(ScriptDriver& d, const Words&) {
        GameSession& session = d.session;
        const auto start = std::chrono::steady_clock::now();
        const auto bound = std::chrono::duration<double>(d.onlineBoundSec);
        while (session.RequestsInFlight() > 0 && std::chrono::steady_clock::now() - start < bound && d.Step()) {
            if (session.RequestsInFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (d.ended) return false;
        if (const int waiting = session.RequestsInFlight(); waiting > 0) {
            char bound[32];
            std::snprintf(bound, sizeof(bound), "%g", d.onlineBoundSec);
            return Fail(d, "online: " + std::to_string(waiting) + " request(s) still in flight after " + bound + " s");
        }
        d.Answer(Json{{"online", session.OnlineState()}});
        return true;
    }

    static bool DragCommand(ScriptDriver& d, const Words& words) {
        Node* from = FindNode(d, words[1]);
        if (!from) return true;
        Node* to = FindNode(d, words[2]);
        if (!to) return true;
        if (!from->activeInHierarchy()) return Fail(d, "widget is hidden: " + words[1]);
        if (!from->GetComponent<RectTransform>() || !to->GetComponent<RectTransform>())
            return Fail(d, "drag needs two interface widgets");
        d.Drag(*from, *to);
        return !d.ended;
    }

    static bool Screenshot(ScriptDriver& d, const Words& words) {
        if (!d.capture) {
            d.ownCapture = std::make_unique<FrameCapture>(d.session);
            d.capture = d.ownCapture.get();
        }
        std::string error;
        if (!d.capture->Save(words[1], error)) return Fail(d, error);
        const glm::ivec2 size = d.capture->FrameSize();
        d.Answer(Json{{"screenshot", words[1]}, {"width", size.x}, {"height", size.y}});
        return !d.ended;
    }
};

namespace {

constexpr ScriptCommands::Command kCommands[] = {
    {"quit", -1, ScriptCommands::Quit},
    {"wait", 1, ScriptCommands::Wait},
    {"until", 2, ScriptCommands::Until},
    {"frames", 1, ScriptCommands::Frames},
    {"tree", -1, ScriptCommands::Tree},
    {"tap", 1, ScriptCommands::Touch},
    {"press", 1, ScriptCommands::Touch},
    {"release", 1, ScriptCommands::Touch},
    {"text", 1, ScriptCommands::Text},
    {"value", 1, ScriptCommands::Value},
    {"visible", 1, ScriptCommands::Visible},
    {"call", -1, ScriptCommands::Call},
    {"axis", 2, ScriptCommands::Axis},
    {"records", -1, ScriptCommands::Records},
    {"state", -1, ScriptCommands::State},
    {"drag", 2, ScriptCommands::DragCommand},
    {"screenshot", 1, ScriptCommands::Screenshot},
    {"online", 0, ScriptCommands::Online},
    {"rect", 1, ScriptCommands::Rect},
};

}  // namespace

bool ScriptDriver::RunLine(const std::string& line) {
    std::vector<std::string> words = SplitCommandLine(line);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& command = words[0];
    const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const ScriptCommands::Command& c) { return c.name == command; });
    if (found == std::end(kCommands)) {
        Error("unknown command: " + command);
        return !ended;
    }
    if (found->arguments >= 0 && words.size() != static_cast<size_t>(found->arguments) + 1) {
        Error(command + " takes " + std::to_string(found->arguments) + " argument(s)");
        return true;
    }
    return found->run(*this, words);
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
