// Hilbert systems as cell texts, for the tests whose reference needs an ill-conditioned system:
// H[r][c] = 1/(r+c-1) and b = H * x for x[c] = weight(c), each entry the 28-decimal text of its
// value at 256 bits (MPFR), written with `separator`.
//
//   hilbertTexts(2, ',', [](std::size_t) { return 1UL; })
//     -> a = {{"1,0000…", "0,5000…"}, {"0,5000…", "0,3333…"}}, b = {"1,5000…", "0,8333…"}
#pragma once

#include <mpfr.h>

#include <cstddef>
#include <string>
#include <vector>

namespace gauss::testing {

struct HilbertTexts {
  std::vector<std::vector<std::string>> a;
  std::vector<std::string> b;
};

template <typename Weight>
HilbertTexts hilbertTexts(std::size_t n, char separator, Weight weight) {
  mpfr_t v;
  mpfr_t sum;
  mpfr_inits2(256, v, sum, static_cast<mpfr_ptr>(nullptr));
  const auto text = [&](mpfr_srcptr value) {
    char* raw = nullptr;
    mpfr_asprintf(&raw, "%.28RNf", value);
    std::string s(raw);
    mpfr_free_str(raw);
    for (char& ch : s) {
      if (ch == '.') {
        ch = separator;
      }
    }
    return s;
  };
  HilbertTexts system;
  for (std::size_t r = 1; r <= n; ++r) {
    std::vector<std::string> row;
    mpfr_set_zero(sum, 1);
    for (std::size_t c = 1; c <= n; ++c) {
      mpfr_set_ui(v, r + c - 1, MPFR_RNDN);
      mpfr_ui_div(v, 1, v, MPFR_RNDN);
      row.push_back(text(v));
      mpfr_mul_ui(v, v, weight(c), MPFR_RNDN);
      mpfr_add(sum, sum, v, MPFR_RNDN);
    }
    system.a.push_back(row);
    system.b.push_back(text(sum));
  }
  mpfr_clears(v, sum, static_cast<mpfr_ptr>(nullptr));
  return system;
}

}  // namespace gauss::testing
