// libFuzzer target: `skymap run`'s script lines into one running session. The parser is the
// command's own (its file is compiled in here); a line the parser refuses ends only that line, as
// the command would stop there. Lines that write or read files, and frame counts past a second,
// are left out so an input cannot stall the fuzzer or touch the disk.
#include "apps/skymap/cmd_run.cpp"

#include <sstream>

#include "platform/services/web.h"

namespace skymap::app {
CommandRegistration::CommandRegistration(const char*, CommandFn, const char*) {}
}  // namespace skymap::app

namespace {

class NullHost final : public skymap::IHost {
public:
    void Call(std::string_view) override {}
    void Call(std::string_view, std::string_view) override {}
};

bool Allowed(const std::vector<std::string>& w) {
    if (w.empty()) return true;
    if (w[0] == "screenshot" || w[0] == "catalog") return false;
    auto small = [](const std::string& s) {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return !(v > 30);
    };
    if (w[0] == "frames" && w.size() > 1) return small(w[1]);
    if ((w[0] == "drag" || w[0] == "pinch") && w.size() > 5) return small(w[5]);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace skymap::app;
    static bool started = false;
    static NullHost host;
    static skymap::FakeWebTransport offline;
    static std::unique_ptr<Session> session;
    if (!started) {
        started = true;
        if (!std::freopen("/dev/null", "w", stdout)) std::perror("stdout");
        offline.SetHandler([](const std::string&) { return skymap::WebResult{false, 0, "offline", ""}; });
    }
    if (!session || session->Quitting()) {
        session.reset();
        skymap::WebRequest::SetTransport(nullptr);
        session = std::make_unique<Session>(&host);
        skymap::WebRequest::SetTransport(&offline);
    }
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (int n = 0; n < 32 && ReadLine(in, line); ++n) {
        if (line.size() > kMaxLineBytes) break;
        if (!Allowed(Words(line))) continue;
        try {
            Run(*session, line);
        } catch (const ScriptError&) {
        } catch (const std::invalid_argument&) {
        }
        if (session->Quitting()) break;
    }
    if (!session->Quitting()) session->Frames(1);
    // The session goes before the statics its module made when it woke (libFuzzer ends with exit()).
    static bool once = (std::atexit([] {
                            session.reset();
                            skymap::WebRequest::SetTransport(nullptr);
                        }),
                        true);
    (void)once;
    return 0;
}
