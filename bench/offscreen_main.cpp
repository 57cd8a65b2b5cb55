// The main() of the benchmarks that build widgets: one QApplication, offscreen unless the caller
// chose a platform, named as the program names itself, so that a window's captions and dialogs
// come out as the program's would. Google Benchmark's own main cannot make the application first.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "window/base/error_display.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  gauss::setApplicationTitle();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
