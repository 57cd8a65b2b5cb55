/*
 * Recomputes extended and double arithmetic with MPFR variables of 64 and 53 bits, passing the
 * arithmetic steps through rounded() so that each result gets the format's exponent range and
 * denormals. A decimal goes either straight through MPFR's parser or, in the two replays, through
 * accumulateMantissa and then scaledWithSign, which get different powers of ten. The digit and
 * text functions build on exact comparisons with powers of ten. MPFR's exponent range and overflow
 * flag are state shared by all variables: rounded() restores the range after each step, while
 * replaySolve clears the flag once and reads it after each column.
 */
#include "tests/solving/mpfr_reference.h"

#include <mpfr.h>

#include <stdexcept>
#include <string>

namespace gauss::reference {

namespace {

constexpr mpfr_prec_t kExtendedBits = 64;
constexpr mpfr_prec_t kDoubleBits = 53;

// MPFR exponents count x = f * 2^e with 0.5 <= f < 1: the smallest denormal 2^-16445 has
// e = -16444, the largest finite value e = 16384. For doubles 2^-1074 and e = 1024.
struct Format {
  mpfr_prec_t bits;
  mpfr_exp_t emin;
  mpfr_exp_t emax;
};
constexpr Format kExtended{kExtendedBits, -16444, 16384};
constexpr Format kDouble{kDoubleBits, -1073, 1024};

// One MPFR variable; the format decides its precision and, while it is rounded, the range.
class Real {
 public:
  // std::vector<Real>(n) in replaySolve needs this constructor: with copying deleted, elements can
  // only be built in place, and such a vector cannot grow afterwards.
  Real() : Real(kExtendedBits) {}
  // mpfr_init2 leaves the variable NaN, so it must be written before it is first read.
  explicit Real(mpfr_prec_t bits) { mpfr_init2(x_, bits); }
  ~Real() { mpfr_clear(x_); }
  // A member-wise copy would share the limb memory, and both destructors would clear it.
  Real(const Real&) = delete;
  Real& operator=(const Real&) = delete;
  mpfr_ptr get() { return x_; }
  mpfr_srcptr get() const { return x_; }

 private:
  mpfr_t x_;
};

// Runs `op` (which returns MPFR's ternary value) in `format`'s exponent range and rounds its
// result into that format, denormals included, without rounding twice.
template <typename Op>
void rounded(const Format& format, mpfr_ptr target, Op op) {
  // The range belongs to MPFR as a whole, not to one variable, and is put back only on the normal
  // way out, so `op` must not throw. `target` must already have the format's precision, as only
  // the exponent range is set here.
  const mpfr_exp_t savedMin = mpfr_get_emin();
  const mpfr_exp_t savedMax = mpfr_get_emax();
  mpfr_set_emin(format.emin);
  mpfr_set_emax(format.emax);
  int ternary = op();
  ternary = mpfr_check_range(target, ternary, MPFR_RNDN);
  // A result with exponent e near emin keeps only e - emin + 1 bits: for extended all 64 at e =
  // -16381, but a single one at e = -16444. The ternary value tells on which side of the true
  // result the first rounding fell, so that a apparent tie is resolved correctly instead of being
  // rounded twice.
  mpfr_subnormalize(target, ternary, MPFR_RNDN);
  mpfr_set_emin(savedMin);
  mpfr_set_emax(savedMax);
}

long double toLongDouble(const Real& x) {
  return mpfr_get_ld(x.get(), MPFR_RNDN);
}

void fromLongDouble(Real& target, long double v) {
  rounded(kExtended, target.get(), [&] { return mpfr_set_ld(target.get(), v, MPFR_RNDN); });
}

// 10^k held exactly (k >= 0): 10^k needs fewer than 3.33k + 1 bits.
void exactPowerOfTen(Real& target, long k) {
  // mpfr_set_prec discards the old value, which is overwritten next. For k = 27 this gives 172
  // bits where 90 are needed.
  mpfr_set_prec(target.get(), static_cast<mpfr_prec_t>(4 * k + 64));
  mpfr_ui_pow_ui(target.get(), 10, static_cast<unsigned long>(k), MPFR_RNDN);
}

// The sign of a - 10^k, decided exactly.
int comparePowerOfTen(const Real& a, long k) {
  Real power(64);
  // 10^-1 has no finite binary form, so for negative k the test becomes a * 10^|k| against 1: a =
  // 0.05 with k = -1 gives about 0.5, which is below 1, hence a < 0.1.
  exactPowerOfTen(power, k < 0 ? -k : k);
  if (k >= 0) {
    return mpfr_cmp(a.get(), power.get());
  }
  // A product never needs more bits than its factors have together, so this precision avoids
  // rounding.
  Real product(mpfr_get_prec(a.get()) + mpfr_get_prec(power.get()));
  mpfr_mul(product.get(), a.get(), power.get(), MPFR_RNDN);  // exact
  return mpfr_cmp_ui(product.get(), 1);
}

std::optional<long double> finiteOrNothing(const Real& x) {
  if (mpfr_inf_p(x.get())) {
    return std::nullopt;
  }
  return toLongDouble(x);
}

std::string cDecimal(const DecimalNumber& number) {
  // The digits are written as a whole number and the fraction moves into the exponent, so no
  // separator is needed: "15" with one fraction digit becomes "15e-1". An empty mantissa reads as
  // 0.
  return (number.negative ? "-" : "") + (number.digits.empty() ? "0" : number.digits) + "e" +
         std::to_string(number.exponent - number.fractionDigits);
}

}  // namespace

std::optional<long double> nearestExtended(std::string_view decimal) {
  const std::string text(decimal);
  Real x(kExtendedBits);
  char* end = nullptr;
  rounded(kExtended, x.get(),
          [&] { return mpfr_strtofr(x.get(), text.c_str(), &end, 10, MPFR_RNDN); });
  // `end` points at the first character the parser did not use, so trailing text is caught by it.
  // An empty text also leaves it at '\0' and needs the separate test.
  if (text.empty() || *end != '\0') {
    throw std::invalid_argument("nearestExtended: not a decimal: " + text);
  }
  return finiteOrNothing(x);
}

std::optional<long double> nearestExtended(const DecimalNumber& number) {
  return nearestExtended(cDecimal(number));
}

namespace {

// m := m*10 + digit over all mantissa digits, each step rounded to extended; false when m
// overflows.
bool accumulateMantissa(Real& m, const DecimalNumber& number) {
  mpfr_set_ui(m.get(), 0, MPFR_RNDN);
  for (const char c : number.digits) {
    // Multiplication and addition round separately; both are exact while m stays within 64 bits,
    // and beyond that one joint rounding could give other last bits.
    rounded(kExtended, m.get(), [&] { return mpfr_mul_ui(m.get(), m.get(), 10, MPFR_RNDN); });
    rounded(kExtended, m.get(), [&] {
      return mpfr_add_ui(m.get(), m.get(), static_cast<unsigned long>(c - '0'), MPFR_RNDN);
    });
  }
  // One test at the end is enough, because an infinite m stays infinite through further steps. No
  // digits at all leave m = 0 and count as success.
  return !mpfr_inf_p(m.get());
}

// The replays' common end: with scale = exponent - fractionDigits, the mantissa m times
// 10^scale (scale > 0) or divided by 10^-scale (scale < 0), rounded once to extended, then the
// number's sign. `powerOfTen(power, k)` puts 10^k (k > 0) into `power`, exactly or rounded as
// the replay wants. std::nullopt when the scaling overflows.
template <typename PowerOfTen>
std::optional<long double> scaledWithSign(Real& m, const DecimalNumber& number,
                                          PowerOfTen powerOfTen) {
  const std::int64_t scale = number.exponent - number.fractionDigits;
  // A zero mantissa stays zero whatever the scale, so no power is formed for it, however large the
  // exponent.
  if (!mpfr_zero_p(m.get()) && scale != 0) {
    Real power(kExtendedBits);
    powerOfTen(power, scale < 0 ? -scale : scale);
    rounded(kExtended, m.get(), [&] {
      return scale > 0 ? mpfr_mul(m.get(), m.get(), power.get(), MPFR_RNDN)
                       : mpfr_div(m.get(), m.get(), power.get(), MPFR_RNDN);
    });
  }
  if (mpfr_inf_p(m.get())) {
    return std::nullopt;
  }
  // Rounding to nearest is symmetric, so negating last gives the same magnitude as computing with
  // the sign throughout. A negative zero mantissa comes out as -0.
  if (number.negative) {
    mpfr_neg(m.get(), m.get(), MPFR_RNDN);
  }
  return toLongDouble(m);
}

}  // namespace

std::optional<long double> replayWithExactScale(const DecimalNumber& number) {
  Real m(kExtendedBits);
  if (!accumulateMantissa(m, number)) {
    return std::nullopt;
  }
  return scaledWithSign(
      m, number, [](Real& power, std::int64_t k) { exactPowerOfTen(power, static_cast<long>(k)); });
}

std::optional<long double> replayTextToNumber(const DecimalNumber& number) {
  Real m(kExtendedBits);
  if (!accumulateMantissa(m, number)) {
    return std::nullopt;
  }
  const std::int64_t scale = number.exponent - number.fractionDigits;
  // Tested before scaledWithSign, so even a zero mantissa is refused here, unlike in
  // replayWithExactScale.
  if (scale < -4932 || scale > 4932) {
    throw std::invalid_argument("replayTextToNumber: 10^|scale| is not finite");
  }
  return scaledWithSign(m, number, [](Real& power, std::int64_t k) {
    // From k = 28 on the power itself is rounded, since 5^28 needs 66 bits and the format has 64;
    // the scaling then adds a second rounding.
    rounded(kExtended, power.get(), [&] {
      return mpfr_ui_pow_ui(power.get(), 10, static_cast<unsigned long>(k), MPFR_RNDN);
    });
  });
}

double eightPlaceScale() {
  Real reciprocal(kExtendedBits);
  Real tenToTheEighth(kExtendedBits);
  // 10^8 needs 27 bits and is therefore exact; the quotient carries the first rounding, the
  // narrowing to double the second.
  mpfr_set_ui(tenToTheEighth.get(), 100'000'000, MPFR_RNDN);
  rounded(kExtended, reciprocal.get(),
          [&] { return mpfr_ui_div(reciprocal.get(), 1, tenToTheEighth.get(), MPFR_RNDN); });
  Real s(kDoubleBits);
  rounded(kDouble, s.get(), [&] { return mpfr_set(s.get(), reciprocal.get(), MPFR_RNDN); });
  return mpfr_get_d(s.get(), MPFR_RNDN);
}

EightPlaces referenceRoundToEightPlaces(long double x) {
  Real ext(kExtendedBits);
  fromLongDouble(ext, x);
  Real d(kDoubleBits);
  rounded(kDouble, d.get(), [&] { return mpfr_set(d.get(), ext.get(), MPFR_RNDN); });
  // Only the narrowing can overflow here: 1e400 is finite as an extended value but not as a
  // double.
  if (mpfr_inf_p(d.get())) {
    return {EightPlaces::Fault::Overflow, 0};
  }
  Real s(kDoubleBits);
  mpfr_set_d(s.get(), eightPlaceScale(), MPFR_RNDN);
  Real q(kExtendedBits);
  rounded(kExtended, q.get(), [&] { return mpfr_div(q.get(), d.get(), s.get(), MPFR_RNDN); });
  Real n(kExtendedBits);
  mpfr_roundeven(n.get(), q.get());
  // n must fit a signed 64-bit integer, so -2^63 passes and 2^63 does not. For x = 1e11, q is
  // about 1e19 and the result is InvalidOperation.
  if (mpfr_cmp_si_2exp(n.get(), 1, 63) >= 0 || mpfr_cmp_si_2exp(n.get(), -1, 63) < 0) {
    return {EightPlaces::Fault::InvalidOperation, 0};
  }
  // The whole-number rounding keeps the sign of zero, so without this branch x = -1e-9 would give
  // -0.0 instead of 0.0.
  if (mpfr_zero_p(n.get())) {
    return {EightPlaces::Fault::None, 0.0};
  }
  Real r(kExtendedBits);
  rounded(kExtended, r.get(), [&] { return mpfr_mul(r.get(), n.get(), s.get(), MPFR_RNDN); });
  Real result(kDoubleBits);
  rounded(kDouble, result.get(), [&] { return mpfr_set(result.get(), r.get(), MPFR_RNDN); });
  return {EightPlaces::Fault::None, mpfr_get_d(result.get(), MPFR_RNDN)};
}

EighteenDigits referenceEighteenDigits(long double v) {
  if (v == 0) {
    throw std::invalid_argument("referenceEighteenDigits: zero has no digits");
  }
  Real a(kExtendedBits);
  fromLongDouble(a, v < 0 ? -v : v);
  Real estimate(kExtendedBits);
  mpfr_log10(estimate.get(), a.get(), MPFR_RNDN);
  // Only a first guess: the logarithm is rounded, so a value just below 1000 can yield 3 and thus
  // D = 4. The exact comparisons below then bring D back to 3.
  int D = static_cast<int>(mpfr_get_si(estimate.get(), MPFR_RNDD)) + 1;
  while (comparePowerOfTen(a, D - 1) < 0) {
    --D;
  }
  while (comparePowerOfTen(a, D) >= 0) {
    ++D;
  }
  // Moves the leading digit to the 10^17 place: 1234.5 has D = 4, so k = 14 and the product is
  // 123450000000000000, eighteen digits.
  const long k = 18 - D;
  Real power(64);
  exactPowerOfTen(power, k < 0 ? -k : k);
  Real product(kExtendedBits);
  rounded(kExtended, product.get(), [&] {
    return k >= 0 ? mpfr_mul(product.get(), a.get(), power.get(), MPFR_RNDN)
                  : mpfr_div(product.get(), a.get(), power.get(), MPFR_RNDN);
  });
  Real whole(kExtendedBits);
  mpfr_roundeven(whole.get(), product.get());
  // A value just below 10^D can round up to 10^18, which has nineteen digits; it becomes 10^17
  // with D one higher.
  if (mpfr_cmp_ui(whole.get(), 1'000'000'000'000'000'000UL) >= 0) {
    mpfr_div_ui(whole.get(), whole.get(), 10, MPFR_RNDN);
    mpfr_roundeven(whole.get(), whole.get());
    ++D;
  }
  return {mpfr_get_ui(whole.get(), MPFR_RNDN), D};
}

std::string referenceNumberText(long double v, char separator) {
  if (v == 0) {
    return "0";
  }
  const EighteenDigits eighteen = referenceEighteenDigits(v);
  int D = eighteen.D;
  std::string digits = std::to_string(eighteen.digits);  // 18 characters
  // The sixteenth digit alone decides, with halves going up in magnitude; the last two digits
  // cannot change that.
  const bool roundUp = digits[15] >= '5';
  digits.resize(15);
  if (roundUp) {
    int i = 14;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
      digits[static_cast<std::size_t>(i--)] = '0';
    }
    // All fifteen digits were nines: 0.9999999999999999 with D = 0 becomes "1" with D = 1 and is
    // shown as "1".
    if (i < 0) {
      digits = "1";
      ++D;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  // The first digit is never 0, so at least one digit remains.
  digits.erase(digits.find_last_not_of('0') + 1);
  const auto k = static_cast<int>(digits.size());

  std::string text = v < 0 ? "-" : "";
  if (D < -3 || D > 15) {
    text += digits.substr(0, 1);
    if (k > 1) {
      text += separator + digits.substr(1);
    }
    return text + "E" + std::to_string(D - 1);
  }
  // -D zeros stand between separator and digits: "1234" with D = -3 gives "0,0001234".
  if (D <= 0) {
    return text + "0" + separator + std::string(static_cast<std::size_t>(-D), '0') + digits;
  }
  // A whole number, shown without a separator: "15" with D = 4 gives "1500".
  if (k <= D) {
    return text + digits + std::string(static_cast<std::size_t>(D - k), '0');
  }
  return text + digits.substr(0, static_cast<std::size_t>(D)) + separator +
         digits.substr(static_cast<std::size_t>(D));
}

SolveReplay replaySolve(const std::vector<std::vector<long double>>& matrix,
                        const std::vector<long double>& rhs) {
  // The size comes from the right-hand side, so the matrix needs at least n rows of n entries.
  // With n = 0 the result is Solved and empty.
  const std::size_t n = rhs.size();
  std::vector<Real> a(n * n);
  std::vector<Real> b(n);
  const auto at = [&](std::size_t row, std::size_t col) -> Real& { return a[row * n + col]; };
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) {
      fromLongDouble(at(r, c), matrix[r][c]);
    }
    fromLongDouble(b[r], rhs[r]);
  }
  // r := x op y, rounded once to extended.
  const auto apply = [](auto op, Real& r, const Real& x, const Real& y) {
    // The target may be one of the operands, which MPFR allows and the calls below rely on.
    rounded(kExtended, r.get(), [&] { return op(r.get(), x.get(), y.get(), MPFR_RNDN); });
  };
  Real threshold;
  fromLongDouble(threshold, *nearestExtended("1e-10"));
  Real one;
  mpfr_set_ui(one.get(), 1, MPFR_RNDN);
  Real reciprocal;
  Real product;

  // The flag is sticky, so it is cleared after loading and then records an overflow in any later
  // step, even one in a temporary product.
  mpfr_clear_overflow();
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t p = i;
    for (std::size_t j = i + 1; j < n; ++j) {
      if (mpfr_cmpabs(at(j, i).get(), at(p, i).get()) > 0) {
        p = j;
      }
    }
    if (p > i) {
      // Columns left of i are not read again, so their entries may stay behind in the wrong rows.
      for (std::size_t k = i; k < n; ++k) {
        mpfr_swap(at(p, k).get(), at(i, k).get());
      }
      mpfr_swap(b[p].get(), b[i].get());
    }
    if (mpfr_cmpabs(at(i, i).get(), threshold.get()) < 0) {
      return {SolveReplay::Outcome::NoSolution, {}};
    }
    apply(mpfr_div, reciprocal, one, at(i, i));
    // The pivot itself is not overwritten with 1; back substitution simply leaves out the
    // division, as if it were.
    for (std::size_t k = i + 1; k < n; ++k) {
      apply(mpfr_mul, at(i, k), reciprocal, at(i, k));
    }
    apply(mpfr_mul, b[i], reciprocal, b[i]);
    for (std::size_t l = i + 1; l < n; ++l) {
      apply(mpfr_mul, product, b[i], at(l, i));
      apply(mpfr_sub, b[l], b[l], product);
      for (std::size_t m = i + 1; m < n; ++m) {
        apply(mpfr_mul, product, at(l, i), at(i, m));
        apply(mpfr_sub, at(l, m), at(l, m), product);
      }
    }
    // Checked per column, so an overflow here is reported before a later column can end with
    // NoSolution.
    if (mpfr_overflow_p() != 0) {
      return {SolveReplay::Outcome::Overflow, {}};
    }
  }
  std::vector<Real> x(n);
  for (std::size_t i = n; i-- > 0;) {
    mpfr_set(x[i].get(), b[i].get(), MPFR_RNDN);
    for (std::size_t j = i + 1; j < n; ++j) {
      apply(mpfr_mul, product, at(i, j), x[j]);
      apply(mpfr_sub, x[i], x[i], product);
    }
  }
  if (mpfr_overflow_p() != 0) {
    return {SolveReplay::Outcome::Overflow, {}};
  }
  SolveReplay result;
  for (const Real& value : x) {
    result.x.push_back(toLongDouble(value));
  }
  return result;
}

}  // namespace gauss::reference
