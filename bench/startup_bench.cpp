// Start-up to the first painted window: the program against two anchors, all started and
// watched the same way. Whole-process figures: the clock runs from fork() until the top-level
// window the new process maps shows its first painted pixel, on a private Xvfb display whose
// black root (-br) is what an unpainted window shows (Qt creates its windows without a
// background, so the server paints nothing into them). Each run is a cold process on warm
// caches: one unmeasured run of each program comes first.
//
// The fair anchor is stock_window, a window of the same stock controls (three tables, a spin
// box, two buttons, three labels, the same fonts), which pays the text and style set-up every
// such window pays; bare_window, which draws no text, shows that share. The runs alternate,
// one of each program per round in a rotating order, so that a drift of the machine's load
// reaches all three alike.
//
//   startup_bench   -> per-round figures, then the medians and the ratios to both anchors
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A private X server for the whole run, and one connection that watches the root window.
class XvfbSession {
 public:
  XvfbSession() {
    // Xvfb picks a free display itself and reports its number (-displayfd), so parallel runs
    // never race for one.
    int report[2];
    if (pipe(report) != 0) {
      throw std::runtime_error("pipe failed");
    }
    server_ = fork();
    if (server_ == 0) {
      close(report[0]);
      const std::string fd = std::to_string(report[1]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
             "tcp", "-br", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(report[1]);
    char number[16] = {};
    const ssize_t got = read(report[0], number, sizeof number - 1);
    close(report[0]);
    if (got <= 0) {
      throw std::runtime_error("Xvfb did not start");
    }
    name_ = ":" + std::to_string(std::atoi(number));
    for (int i = 0; i < 200 && display_ == nullptr; ++i) {
      usleep(50'000);
      display_ = XOpenDisplay(name_.c_str());
    }
    if (display_ == nullptr) {
      throw std::runtime_error("Xvfb did not start");
    }
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
  }
  ~XvfbSession() {
    if (display_ != nullptr) {
      XCloseDisplay(display_);
    }
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  // Seconds from fork() to the first painted pixel of the window that `program` maps.
  double firstPaint(const char* program) {
    drain();
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      setenv("DISPLAY", name_.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      // The programs' warnings would drown the figures.
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(program, program, static_cast<char*>(nullptr));
      _exit(127);
    }
    const Window window = waitForMap(start);
    // Inside the client area, away from the edges that a frame or a grid border could share
    // with the root's colour.
    while (pixelAt(window, 8, 8) == 0) {
      checkTimeout(start);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    waitForDestroy(window);
    return seconds;
  }

 private:
  static void checkTimeout(Clock::time_point start) {
    if (Clock::now() - start > std::chrono::seconds(30)) {
      throw std::runtime_error("no painted window within 30 s");
    }
  }
  void drain() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }
  // Blocks on the connection instead of spinning while the program is still loading.
  void nextEvent(XEvent& event, Clock::time_point start) {
    while (XPending(display_) == 0) {
      checkTimeout(start);
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(display_), &fds);
      timeval tv{0, 100'000};
      select(ConnectionNumber(display_) + 1, &fds, nullptr, nullptr, &tv);
    }
    XNextEvent(display_, &event);
  }
  Window waitForMap(Clock::time_point start) {
    for (;;) {
      XEvent event;
      nextEvent(event, start);
      if (event.type == MapNotify && !event.xmap.override_redirect) {
        return event.xmap.window;
      }
    }
  }
  void waitForDestroy(Window window) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      XEvent event;
      nextEvent(event, start);
      if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
        return;
      }
    }
  }
  unsigned long pixelAt(Window window, int x, int y) {
    XImage* image = XGetImage(display_, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
      return 0;
    }
    const unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return value;
  }

  std::string name_;
  pid_t server_ = -1;
  Display* display_ = nullptr;
};

XvfbSession& session() {
  static XvfbSession instance;
  return instance;
}

struct Program {
  const char* name;
  const char* path;
};
constexpr Program Programs[] = {{"bare_window", BARE_WINDOW_PROGRAM},
                                {"stock_window", STOCK_WINDOW_PROGRAM},
                                {"gauss", GAUSS_PROGRAM}};
constexpr std::size_t ProgramCount = std::size(Programs);

std::map<std::string, std::vector<double>> samples;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One iteration is one round: every program once, the first of them rotating from round to
// round. The iteration's time is the program's; the anchors' medians and the ratios are
// counters of the same run.
void BM_FirstPaintAlternating(benchmark::State& state) {
  try {
    for (const Program& program : Programs) {
      session().firstPaint(program.path);  // warms the page cache; not measured
    }
    std::size_t round = 0;
    for (auto _ : state) {
      double program = 0;
      for (std::size_t i = 0; i < ProgramCount; ++i) {
        const Program& p = Programs[(round + i) % ProgramCount];
        const double seconds = session().firstPaint(p.path);
        samples[p.name].push_back(seconds);
        if (std::string_view(p.name) == "gauss") {
          program = seconds;
        }
      }
      state.SetIterationTime(program);
      ++round;
    }
    const double gauss = median(samples["gauss"]);
    state.counters["stock_ms"] = median(samples["stock_window"]) * 1e3;
    state.counters["bare_ms"] = median(samples["bare_window"]) * 1e3;
    state.counters["vs_stock"] = gauss / median(samples["stock_window"]);
    state.counters["vs_bare"] = gauss / median(samples["bare_window"]);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

constexpr int Rounds = 20;
BENCHMARK(BM_FirstPaintAlternating)
    ->UseManualTime()
    ->Iterations(Rounds)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (samples["gauss"].empty() || samples["stock_window"].empty() ||
      samples["bare_window"].empty()) {
    return 0;
  }
  const double program = median(samples["gauss"]);
  const double stock = median(samples["stock_window"]);
  const double bare = median(samples["bare_window"]);
  std::printf(
      "first paint, median of %zu alternating rounds: gauss %.1f ms, stock window %.1f ms, "
      "bare window %.1f ms; gauss / stock window %.2f, gauss / bare window %.2f\n",
      samples["gauss"].size(), program * 1e3, stock * 1e3, bare * 1e3, program / stock,
      program / bare);
  return 0;
}
