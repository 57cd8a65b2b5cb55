// The conversions run once per cell: on every solve each coefficient and right-hand side is read
// and each solution component rounded and written. These measure one conversion each.
#include <benchmark/benchmark.h>

#include <string>

#include "solving/arithmetic/number_text.h"

namespace {

void textToNumberOf(benchmark::State& state, const std::string& text) {
  gauss::installFloatingPointEnvironment();
  for (auto _ : state) {
    benchmark::DoNotOptimize(gauss::textToNumber(text, ','));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(textToNumberOf, short, std::string("1,5"));
BENCHMARK_CAPTURE(textToNumberOf, exponent, std::string("-12345,678E-3"));
BENCHMARK_CAPTURE(textToNumberOf, thirtyDigits, std::string("123456789012345678901234567890"));
BENCHMARK_CAPTURE(textToNumberOf, roundedPower, std::string("1,5E300"));

// Rounding and text of one solution component.
void showComponent(benchmark::State& state, gauss::Extended x) {
  gauss::installFloatingPointEnvironment();
  for (auto _ : state) {
    benchmark::DoNotOptimize(gauss::numberToText(gauss::roundToEightPlaces(x), ','));
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(showComponent, oneThird, 1.0L / 3);
BENCHMARK_CAPTURE(showComponent, fixed, 12345678.12345678L);
BENCHMARK_CAPTURE(showComponent, scientific, 0.00001234L);

}  // namespace
