/*
 * Replays a scripted run named by ABISALIA_SCRIPT: each line names a pass of the frame loop and a
 * command, and the steps are turned into SDL key, text, mouse and window-close events, or into
 * capture requests, at their pass. The whole file is parsed before anything is delivered; its
 * steps are stably sorted by pass and close with an end step, and a file that cannot be read or
 * parsed ends the run with exit code 2. The pump reaches this code through the Driver hook: Pass
 * advances the count and Deliver sends what is due. After the end, the captures get a grace
 * period, every live window is asked to close, and a program still running later is told to quit.
 * All state is the one Script that Current returns; Loaded reads the environment the first time it
 * is called.
 */
#include "win32/script.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "win32/pumphook.h"
#include "win32/winstate.h"

namespace win32::detail::script {
namespace {

// The exit code of a run whose script cannot be read or parsed.
constexpr int kRefusedExitCode = 2;

// After the end, a program that still runs this many passes later is told to quit.
constexpr long kQuitGrace = 600;
// An end waits this long for captures not yet taken.
constexpr long kCaptureGrace = 100;
// The latest pass a script may name: over a year of frames at 60 a second.
constexpr long kMaxPass = 2'000'000'000;

enum class Verb { KeyDown, KeyUp, MouseMove, MouseDown, MouseUp, Close, Capture, CaptureWindow, End };

// One event to deliver; which of the fields matter depends on the verb: key for keys, button for
// mouse presses, x and y for moves, path for captures.
struct Step {
    long pass = 0;
    Verb verb = Verb::End;
    SDL_Keycode key = SDLK_UNKNOWN;
    int button = 0;
    int x = 0, y = 0;
    std::string path;
};

// The whole run's state, shared by the parser's result, the hook and the capture calls.
struct Script {
    bool loaded = false;
    bool refused = false;  // ABISALIA_SCRIPT named a script that cannot be read or parsed
    std::vector<Step> steps;
    // Index of the first step not yet delivered; steps before it are never looked at again.
    size_t next = 0;
    // Passes counted so far by Driver::Pass, compared against each step's pass.
    long pass = 0;
    long endAt = -1;  // pass at which the end began
    bool closed = false;
    bool quitSent = false;
    std::vector<CaptureRequest> captures;
    // Modifiers and buttons held by scripted events, so later events carry them; the mouse starts
    // at (0, 0).
    SDL_Keymod mods = KMOD_NONE;
    int mouseX = 0, mouseY = 0;
    Uint32 buttons = 0;
};

Script& Current() {
    static Script script;
    return script;
}

const std::map<std::string, SDL_Keycode>& KeyNames() {
    static const std::map<std::string, SDL_Keycode> names = [] {
        std::map<std::string, SDL_Keycode> m = {
            {"enter", SDLK_RETURN},
            {"return", SDLK_RETURN},
            {"escape", SDLK_ESCAPE},
            {"esc", SDLK_ESCAPE},
            {"space", SDLK_SPACE},
            {"tab", SDLK_TAB},
            {"backspace", SDLK_BACKSPACE},
            {"shift", SDLK_LSHIFT},
            {"ctrl", SDLK_LCTRL},
            {"alt", SDLK_LALT},
            {"up", SDLK_UP},
            {"down", SDLK_DOWN},
            {"left", SDLK_LEFT},
            {"right", SDLK_RIGHT},
            {"home", SDLK_HOME},
            {"end", SDLK_END},
            {"pageup", SDLK_PAGEUP},
            {"pagedown", SDLK_PAGEDOWN},
            {"insert", SDLK_INSERT},
            {"delete", SDLK_DELETE},
            {"less", SDLK_LESS},
        };
        // Relies on the keycodes for a to z, 0 to 9 and F1 to F12 each being consecutive.
        for (char c = 'a'; c <= 'z'; ++c) m[std::string(1, c)] = SDLK_a + (c - 'a');
        for (char c = '0'; c <= '9'; ++c) m[std::string(1, c)] = SDLK_0 + (c - '0');
        for (int f = 1; f <= 12; ++f) m["f" + std::to_string(f)] = SDLK_F1 + (f - 1);
        return m;
    }();
    return names;
}

// The pass a line's time names: a number, or "+n" passes after the previous line's. An empty
// result, or what is wrong with the time.
std::string ReadTime(const std::string& when, long previous, long* pass) {
    // A time is never empty here, because ReadLine only calls this after a word was read.
    const bool relative = when[0] == '+';
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(when.c_str() + (relative ? 1 : 0), &end, 10);
    // Rejects trailing characters ("12x"), a negative value ("-3" or "+-3") and a lone "+".
    if (*end != '\0' || value < 0 || when.size() == (relative ? 1u : 0u)) return "bad time '" + when + "'";
    // Bounded so that the sums below, a press's release and the end's grace stay in range.
    if (errno == ERANGE || value > kMaxPass || (relative && previous + value > kMaxPass))
        return "time '" + when + "' is past the last pass a script may name (" + std::to_string(kMaxPass) + ")";
    *pass = relative ? previous + value : value;
    // Compared with the previous line's time, not with release passes: "10 press a" then "10
    // key-down b" is accepted, and the release still falls at 11.
    if (*pass < previous) return "times must not go backwards";
    return {};
}

// A key by its name, in any letter case; `arg` is left holding the name as looked up.
bool ReadKey(std::istream& words, std::string& arg, SDL_Keycode* key) {
    // The name is lowercased in place, so the error message shows it lowercased.
    if (!(words >> arg)) return false;
    for (char& c : arg) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto it = KeyNames().find(arg);
    if (it == KeyNames().end()) return false;
    *key = it->second;
    return true;
}

bool ReadButton(std::istream& words, std::string& arg, int* button) {
    if (!(words >> arg)) return false;
    *button = arg == "left"     ? SDL_BUTTON_LEFT
              : arg == "right"  ? SDL_BUTTON_RIGHT
              : arg == "middle" ? SDL_BUTTON_MIDDLE
                                : 0;
    return *button != 0;
}

// The step, and for a press or a click its release one pass later.
void AddWithRelease(std::vector<Step>& steps, Step step, bool released, Verb release) {
    // For example, "5 press a" yields a key-down at pass 5 and a key-up at pass 6; the release
    // sits right after its press, so the stable sort keeps it before any later line's step at pass
    // 6.
    steps.push_back(step);
    if (!released) return;
    step.verb = release;
    step.pass += 1;
    steps.push_back(step);
}

// The steps one command adds at `pass`, read from the words after its name. An empty result, or
// what is wrong with the command.
std::string ReadCommand(const std::string& verb, std::istringstream& words, long pass, std::vector<Step>& steps) {
    Step step;
    step.pass = pass;
    std::string arg;
    // "press" and "click" read their argument like "key-down" and "mouse-down" and only add the
    // release.
    if (verb == "key-down" || verb == "key-up" || verb == "press") {
        if (!ReadKey(words, arg, &step.key)) return "unknown key '" + arg + "'";
        step.verb = verb == "key-up" ? Verb::KeyUp : Verb::KeyDown;
        AddWithRelease(steps, step, verb == "press", Verb::KeyUp);
    } else if (verb == "mouse-down" || verb == "mouse-up" || verb == "click") {
        if (!ReadButton(words, arg, &step.button)) return "a mouse button is left, right or middle";
        step.verb = verb == "mouse-up" ? Verb::MouseUp : Verb::MouseDown;
        AddWithRelease(steps, step, verb == "click", Verb::MouseUp);
    } else if (verb == "mouse-move") {
        if (!(words >> step.x >> step.y)) return "mouse-move needs x and y";
        step.verb = Verb::MouseMove;
        steps.push_back(step);
    } else if (verb == "close" || verb == "end") {
        step.verb = verb == "close" ? Verb::Close : Verb::End;
        steps.push_back(step);
    } else if (verb == "capture" || verb == "capture-window") {
        // The rest of the line is the file name, spaces included; a name cannot hold '#', as
        // ReadLine has cut the comment off already.
        std::getline(words >> std::ws, step.path);
        while (!step.path.empty() && std::isspace(static_cast<unsigned char>(step.path.back()))) step.path.pop_back();
        if (step.path.empty()) return verb + " needs a file name";
        step.verb = verb == "capture" ? Verb::Capture : Verb::CaptureWindow;
        steps.push_back(step);
    } else {
        return "unknown command '" + verb + "'";
    }
    // Any word left over makes the whole line wrong, so "1 close now" is refused.
    if (words >> arg) return "unexpected '" + arg + "'";
    return {};
}

// One line of a script: "<time> <command> [arguments]", a comment after '#', or nothing. An
// empty result, or what is wrong with the line.
std::string ReadLine(std::string line, long* previous, std::vector<Step>& steps) {
    // Everything after the first '#' is dropped before the line is split into words.
    if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string when, verb;
    // A blank line or a comment alone adds nothing and leaves the previous time as it was.
    if (!(words >> when)) return {};
    if (!(words >> verb)) return "a time needs a command after it";
    long pass = 0;
    if (std::string wrong = ReadTime(when, *previous, &pass); !wrong.empty()) return wrong;
    *previous = pass;
    return ReadCommand(verb, words, pass, steps);
}

// The steps in the order of their passes, the end last: a script always ends the run, one pass
// after its last event.
void OrderAndEnd(std::vector<Step>& steps) {
    // A stable sort keeps steps that share a pass in the order of their lines.
    std::stable_sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.pass < b.pass; });
    // An explicit end that is not last after sorting gets another end one pass after the last
    // step; delivery still stops at the first end reached. An empty script ends at pass 0.
    if (steps.empty() || steps.back().verb != Verb::End) {
        Step end;
        end.pass = steps.empty() ? 0 : steps.back().pass + 1;
        steps.push_back(end);
    }
}

std::optional<std::vector<Step>> Parse(std::istream& in, const std::string& source, std::string* error) {
    std::vector<Step> steps;
    std::string line;
    long previous = 0;
    // Lines are numbered from 1 for the message, which reads "<source>:<line>: <what is wrong>";
    // the first bad line ends the parse.
    for (int number = 1; std::getline(in, line); ++number) {
        if (const std::string wrong = ReadLine(line, &previous, steps); !wrong.empty()) {
            *error = source + ":" + std::to_string(number) + ": " + wrong;
            return std::nullopt;
        }
    }
    OrderAndEnd(steps);
    return steps;
}

void LoadFromEnvironment() {
    Script& s = Current();
    if (s.loaded) return;
    const char* path = std::getenv("ABISALIA_SCRIPT");
    // Without the variable, or with it empty, nothing is loaded and the hook does not drive.
    if (!path || !*path) return;
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "ABISALIA_SCRIPT: cannot read %s\n", path);
        s.refused = true;
        return;
    }
    std::string error;
    auto steps = Parse(file, path, &error);
    if (!steps) {
        std::fprintf(stderr, "ABISALIA_SCRIPT: %s\n", error.c_str());
        s.refused = true;
        return;
    }
    // A new Script replaces the old one, so a successful load starts from pass 0 with no modifiers
    // or buttons held.
    s = Script{};
    s.loaded = true;
    s.steps = std::move(*steps);
}

Script& Loaded() {
    static bool tried = false;
    // The environment is read once, on the first call, whichever caller makes it.
    if (!tried) {
        tried = true;
        LoadFromEnvironment();
    }
    return Current();
}

// 0 when there is no main window or it has no SDL window.
std::uint32_t MainWindowId() {
    Window* w = MainWindow();
    return w && w->sdl ? SDL_GetWindowID(w->sdl) : 0;
}

SDL_Keymod ModFor(SDL_Keycode key) {
    switch (key) {
        case SDLK_LSHIFT: return KMOD_LSHIFT;
        case SDLK_LCTRL: return KMOD_LCTRL;
        case SDLK_LALT: return KMOD_LALT;
        default: return KMOD_NONE;
    }
}

void PushKey(Script& s, const Step& step) {
    bool down = step.verb == Verb::KeyDown;
    SDL_Keymod mod = ModFor(step.key);
    // The modifier changes before the event is built, so a shift key-down already carries
    // KMOD_LSHIFT and its key-up no longer does.
    s.mods = static_cast<SDL_Keymod>(down ? (s.mods | mod) : (s.mods & ~mod));
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = MainWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = step.key;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(step.key);
    e.key.keysym.mod = static_cast<Uint16>(s.mods);
    SDL_PushEvent(&e);
    // Text input follows only a key-down while neither Ctrl nor Alt is held; shifted digits and
    // unlisted keys type nothing.
    if (!down || (s.mods & (KMOD_CTRL | KMOD_ALT))) return;
    // The text a key types, as a keyboard with the US layout gives it.
    char c = 0;
    bool shift = (s.mods & KMOD_SHIFT) != 0;
    if (step.key >= SDLK_a && step.key <= SDLK_z)
        c = static_cast<char>((shift ? 'A' : 'a') + (step.key - SDLK_a));
    else if (step.key >= SDLK_0 && step.key <= SDLK_9 && !shift)
        c = static_cast<char>('0' + (step.key - SDLK_0));
    else if (step.key == SDLK_SPACE)
        c = ' ';
    else if (step.key == SDLK_LESS)
        c = shift ? '>' : '<';
    if (!c) return;
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    t.text.windowID = e.key.windowID;
    // The event was zeroed, so the one character is followed by a terminator.
    t.text.text[0] = c;
    SDL_PushEvent(&t);
}

void PushMouse(Script& s, const Step& step) {
    Window* w = MainWindow();
    int strip = w ? StripHeight(*w) : 0;
    SDL_Event e{};
    if (step.verb == Verb::MouseMove) {
        // Script coordinates start below the window's strip (StripHeight), so the strip's height
        // is added to y before the event is sent.
        int x = step.x, y = step.y + strip;
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = MainWindowId();
        e.motion.x = x;
        e.motion.y = y;
        // Relative motion is measured from the last scripted position, not from the real pointer.
        e.motion.xrel = x - s.mouseX;
        e.motion.yrel = y - s.mouseY;
        e.motion.state = s.buttons;
        s.mouseX = x;
        s.mouseY = y;
    } else {
        bool down = step.verb == Verb::MouseDown;
        Uint32 mask = SDL_BUTTON(step.button);
        s.buttons = down ? (s.buttons | mask) : (s.buttons & ~mask);
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = MainWindowId();
        e.button.button = static_cast<Uint8>(step.button);
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        // A press or release happens where the last mouse-move left the pointer.
        e.button.x = s.mouseX;
        e.button.y = s.mouseY;
    }
    SDL_PushEvent(&e);
}

void PushClose(std::uint32_t windowId) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = windowId;
    SDL_PushEvent(&e);
}

// Asks the frame loop to end once: an exit code for the pump to post as WM_QUIT.
std::optional<int> EndRequest(Script& s, int exitCode) {
    // At most one end request is returned over the whole run, whatever the cause.
    if (s.quitSent) return std::nullopt;
    s.quitSent = true;
    return exitCode;
}

std::optional<int> Deliver(Script& s) {
    // A refused script ends the run before any step; this check comes before the loaded check
    // because a refused script is never loaded.
    if (s.refused) return EndRequest(s, kRefusedExitCode);
    if (!s.loaded) return std::nullopt;
    // Delivers every step due by this pass in order and stops at the end step; steps sorted after
    // it are never delivered.
    while (s.next < s.steps.size() && s.steps[s.next].pass <= s.pass && s.endAt < 0) {
        const Step& step = s.steps[s.next++];
        switch (step.verb) {
            case Verb::KeyDown:
            case Verb::KeyUp: PushKey(s, step); break;
            case Verb::MouseMove:
            case Verb::MouseDown:
            case Verb::MouseUp: PushMouse(s, step); break;
            case Verb::Close: PushClose(MainWindowId()); break;
            case Verb::Capture:
            case Verb::CaptureWindow:
                s.captures.push_back(CaptureRequest{step.path, step.verb == Verb::CaptureWindow});
                break;
            case Verb::End: s.endAt = s.pass; break;
        }
    }
    // The close waits until the captures are taken or the grace runs out: with an end at pass 300
    // and a capture never taken, the windows are closed at pass 400 and the capture is reported as
    // lost.
    if (s.endAt >= 0 && !s.closed && (s.captures.empty() || s.pass - s.endAt >= kCaptureGrace)) {
        for (const CaptureRequest& c : s.captures)
            std::fprintf(stderr, "ABISALIA_SCRIPT: no frame was presented for %s\n", c.path.c_str());
        s.captures.clear();
        s.closed = true;
        // Every live window with an SDL window is asked to close, not only the main one.
        for (auto& [handle, w] : GetState().windows)
            if (w->alive && w->sdl) PushClose(SDL_GetWindowID(w->sdl));
    }
    // Measured from the end, not from the close: an end at 300 is followed by a quit request at
    // pass 900 if the program is still running.
    if (s.closed && !s.quitSent && s.pass - s.endAt >= kQuitGrace) {
        std::fprintf(stderr, "ABISALIA_SCRIPT: the program did not end after the script's end; quitting\n");
        return EndRequest(s, 0);
    }
    return std::nullopt;
}

class Driver final : public PumpHook {
public:
    bool Driving() override { return Loaded().loaded; }
    void Pass() override {
        Script& s = Loaded();
        // Passes are counted only while a script is loaded, so times in a script start from the
        // first pass after loading.
        if (s.loaded) ++s.pass;
    }
    std::optional<int> Deliver() override { return script::Deliver(Loaded()); }
};

}  // namespace

void Install() {
    // One hook for the process; calling this again sets the same one.
    static Driver driver;
    SetPumpHook(&driver);
}

std::vector<CaptureRequest> TakeCaptures() {
    std::vector<CaptureRequest> out;
    // Swapping hands the caller every pending request and leaves none, which is what lets an end
    // go ahead without the grace period.
    out.swap(Current().captures);
    return out;
}

bool CapturesPending() { return !Current().captures.empty(); }

bool LoadForTest(const std::string& text) {
    Install();
    // Consumes the one read of the environment first, so that a later Loaded() cannot replace the
    // test's script.
    Loaded();
    Script& s = Current();
    s = Script{};
    // An empty text leaves the script unloaded, so the hook does not drive.
    if (text.empty()) return true;
    std::istringstream in(text);
    std::string error;
    auto steps = Parse(in, "script", &error);
    if (!steps) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    s.loaded = true;
    s.steps = std::move(*steps);
    return true;
}

}  // namespace win32::detail::script
