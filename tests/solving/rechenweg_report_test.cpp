// The way of a solve in German: its headings in the order of the steps, the schemes as tables
// with their headers, the failure in the program's words, the summary above ten equations, the
// sentence on the condition, and the clipboard's plain text and HTML.
#include "solving/rechenweg_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "solving/gauss_core.h"
#include "tests/solving/error_dialog_stand_ins.h"

namespace gauss {
namespace {

using testing::SilentDialog;
using Texts = std::vector<std::string>;

// Fixture that fills the input tables, computes the solve steps from them and builds the report.
// The static helpers pick headings, tables and paragraphs out of the blocks, so that a test can
// check one kind without fixing the whole layout.
class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    installFloatingPointEnvironment();
    core.FormCreate(nullptr);
    // The expected texts are written with a comma, and report() passes the same character to
    // computeSolveSteps.
    core.decimalSeparator().set(',');
  }
  void load(const std::vector<Texts>& a, const Texts& b) {
    // The number of equations is taken from b, so `a` must have at least as many rows and columns.
    core.SpinEditN.setText(std::to_string(b.size()));
    for (std::size_t r = 0; r < b.size(); ++r) {
      for (std::size_t c = 0; c < b.size(); ++c) {
        // setCell takes the column first and counts from 1 here, so a[r][c] goes to (c + 1, r +
        // 1).
        core.FeldA.setCell(static_cast<std::int32_t>(c + 1), static_cast<std::int32_t>(r + 1),
                           a[r][c]);
      }
      core.FeldB.setCell(1, static_cast<std::int32_t>(r + 1), b[r]);
    }
  }
  Report report(bool allDigits = false) {
    EliminationMonitor monitor;
    steps = computeSolveSteps(core.FeldA, core.FeldB, core.n(), ',', monitor);
    return rechenwegReport(steps, allDigits);
  }
  static Texts headings(const Report& report) {
    Texts out;
    for (const ReportBlock& block : report) {
      if (block.kind == ReportBlock::Kind::Heading) {
        out.push_back(block.text);
      }
    }
    return out;
  }
  // Returns the first table with this caption, or nullptr. The pointer leads into `report`, so the
  // tests keep the report in a named variable while they use it.
  static const ReportTable* table(const Report& report, const std::string& caption) {
    for (const ReportBlock& block : report) {
      if (block.kind == ReportBlock::Kind::Table && block.table.caption == caption) {
        return &block.table;
      }
    }
    return nullptr;
  }
  static std::string paragraphs(const Report& report) {
    std::string out;
    for (const ReportBlock& block : report) {
      if (block.kind == ReportBlock::Kind::Paragraph) {
        // The line break keeps neighbouring paragraphs apart, so a searched phrase must stand
        // within a single one.
        out += block.text + "\n";
      }
    }
    return out;
  }

  // Declared before `core`, which is constructed with it; members are initialised in the order of
  // their declaration.
  SilentDialog dialog;
  GaussCore core{dialog};
  SolveSteps steps;
};

TEST_F(ReportTest, ExampleShowsEveryStepUnderItsHeading) {
  core.BeispielClick(nullptr);
  const Report r = report();
  const Texts h = headings(r);
  // Takes the first nine headings, so the report must have at least that many. They fix the order
  // up to the start of column 2; the later headings are only looked for, in no particular order.
  const Texts start(h.begin(), h.begin() + 9);
  EXPECT_EQ(start,
            (Texts{"Rechenweg für 3 Gleichungen", "Das Gleichungssystem, wie es gelesen wurde",
                   "Spalte 1", "Pivotsuche in Spalte 1", "Zeilentausch", "Pivotzeile skalieren",
                   "Zeilen unter der Pivotzeile", "Schema nach Spalte 1", "Spalte 2"}));
  for (const char* later :
       {"Rückwärtseinsetzen", "x3", "x1", "Ergebnis", "Wie weit der Lösung zu trauen ist"}) {
    EXPECT_NE(std::find(h.begin(), h.end(), later), h.end()) << later;
  }
  // Column 1 exchanges rows 1 and 2; the scheme after it leaves column 1 empty on and below the
  // diagonal and holds the scaled pivot row 3 1 4 | 11 as 1/3, 4/3 and 11/3.
  EXPECT_NE(paragraphs(r).find("3 in Zeile 2."), std::string::npos);
  EXPECT_NE(paragraphs(r).find("Zeile 2 und Zeile 1 werden getauscht"), std::string::npos);
  const ReportTable* after1 = table(r, "Schema nach Spalte 1");
  ASSERT_NE(after1, nullptr);
  EXPECT_EQ(after1->columnHeaders, (Texts{"x1", "x2", "x3", "b"}));
  EXPECT_EQ(after1->rowHeaders, (Texts{"Zeile 1", "Zeile 2", "Zeile 3"}));
  // The pivot's own cell is empty, and the others are rounded to ten significant digits: 11/3
  // becomes 3,666666667.
  EXPECT_EQ(after1->cells[0], (Texts{"", "0,3333333333", "1,333333333", "3,666666667"}));
  EXPECT_EQ(after1->cells[1][0], "");
  const ReportTable* x = table(r, "Lösung x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->rowHeaders, (Texts{"X1", "X2", "X3"}));
  EXPECT_EQ(x->cells[1][0], "-2");
  const ReportTable* read = table(r, "Gelesene Zellen");
  ASSERT_NE(read, nullptr);
  // The first and last row header together show that the cells of A are listed before those of b.
  EXPECT_EQ(read->rowHeaders[0], "A, Zeile 1, Spalte 1");
  EXPECT_EQ(read->rowHeaders.back(), "b, Zeile 3");
}

TEST_F(ReportTest, AllDigitsShowsTheShortestExactForm) {
  core.BeispielClick(nullptr);
  const Report r = report(true);
  const ReportTable* after1 = table(r, "Schema nach Spalte 1");
  ASSERT_NE(after1, nullptr);
  // Twenty digits are needed: the extended value nearest 1/3 lies about 9E-21 above it. Nineteen
  // threes would be about 4.2E-20 away from that value, more than half the spacing of 2^-65, and
  // would read back as a different number.
  EXPECT_EQ(after1->cells[0][1], "0,33333333333333333334");
}

TEST_F(ReportTest, FailureIsToldInTheProgramsWords) {
  // In the singular case row 2 is the pivot row of column 1 and becomes 1 2 | 1 after scaling; the
  // other row then leaves 2 - 1 * 2 = 0 as the only candidate in column 2. In the overflow case
  // the tie in column 1 keeps row 1, and row 2 becomes 1E4932 + 1E4932 = 2E4932, beyond the
  // largest extended value of about 1.19E4932.
  const struct {
    const char* name;
    std::vector<Texts> a;
    Texts b;
    const char* says;
  } rows[] = {
      {"singular",
       {{"1", "2"}, {"2", "4"}},
       {"1", "2"},
       "„keine Lösung!“ In Spalte 2 sind alle Kandidaten ab Zeile 2 betragsmäßig kleiner als "
       "1E-10."},
      {"not_a_number",
       {{"1", "x"}, {"2", "4"}},
       {"1", "2"},
       "„'x' ist kein gültiger Gleitkommawert“ Die Zelle A, Zeile 1, Spalte 2 ist keine Zahl"},
      {"overflow",
       {{"1", "1E4932"}, {"-1", "1E4932"}},
       {"0", "1"},
       "„Gleitkommaüberlauf“ Beim Zeilenschritt für Zeile 2 in Spalte 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The cases share one fixture, but all are 2 by 2, so each load overwrites the cells of the
    // one before.
    load(row.a, row.b);
    const Report r = report();
    const Texts h = headings(r);
    EXPECT_NE(std::find(h.begin(), h.end(), "Abbruch"), h.end());
    EXPECT_NE(paragraphs(r).find(row.says), std::string::npos) << paragraphs(r);
    // An aborted solve must not show a solution table beside its message.
    EXPECT_EQ(table(r, "Lösung x"), nullptr);
  }
}

TEST_F(ReportTest, AboveTenEquationsSumsUpAndShowsTheWholeSolution) {
  std::vector<Texts> a(12, Texts(12, "1"));
  Texts b(12, "13");
  for (std::size_t i = 0; i < 12; ++i) {
    a[i][i] = "12";
    // Puts 20 into the lower half of the antidiagonal, so each of the first six columns has an
    // entry larger than its diagonal 12. In column 1 it stands in row 12, which is the exchange
    // checked below. With an even size the two diagonals never meet, so no 12 is overwritten.
    a[i][11 - i] = i >= 6 ? "20" : "1";
  }
  load(a, b);
  const Report r = report();
  const Texts h = headings(r);
  // Above ten equations the schemes are left out altogether, so no heading may contain the word.
  EXPECT_EQ(
      std::count_if(h.begin(), h.end(),
                    [](const std::string& s) { return s.find("Schema") != std::string::npos; }),
      0);
  EXPECT_NE(std::find(h.begin(), h.end(), "Zusammenfassung der Schritte"), h.end());
  EXPECT_NE(paragraphs(r).find("Betragskleinstes Pivotelement"), std::string::npos);
  const ReportTable* exchanges = table(r, "Zeilentausche");
  ASSERT_NE(exchanges, nullptr);
  EXPECT_EQ(exchanges->rowHeaders[0], "Spalte 1");
  EXPECT_EQ(exchanges->cells[0][0], "12");
  const ReportTable* x = table(r, "Lösung x");
  ASSERT_NE(x, nullptr);
  // The summary shortens the steps but not the solution: all twelve values must be listed.
  ASSERT_EQ(x->rowHeaders.size(), 12U);
  EXPECT_EQ(x->rowHeaders[11], "X12");
}

TEST(ConditionMeaning, SaysHowManyDecimalsTheEstimateSupports) {
  const auto estimated = [](double kappa) {
    // The estimate carries the reciprocal of the condition number, so kappa is passed as 1 /
    // kappa.
    return ConditionEstimate{
        .kind = ConditionEstimate::Kind::Estimated, .norm1 = 1, .reciprocal = 1 / kappa};
  };
  // The product from the Hilbert row, times the largest solution value, explains the other rows
  // too. For kappa 10 it is about 1.6e-18, far below eight decimals. For 1e17 and 1e19 it is about
  // 5.4 both times, but the first solution reaches 100, so only its last places before the comma
  // are in doubt, while the second reaches 1 and is smaller than its own error.
  const struct {
    double kappa;
    long double largest;
    std::int32_t n;
    const char* says;
  } rows[] = {
      {10, 1, 3, "verändern die acht Nachkommastellen nicht"},
      // Hilbert 8: kappa about 3.4e10, so 8 * 3.4e10 * 2^-64 = 1.5e-8 of the solution's size.
      {3.4e10, 1, 8,
       "Die letzten Stellen sind unsicher: nach dieser Schätzung können die "
       "Rundungsfehler der Rechnung bis etwa 1E-8 betragen, verlässlich sind "
       "höchstens etwa 7 Nachkommastellen."},
      {1e17, 100, 10, "auch Stellen vor dem Komma falsch sein können"},
      {1e19, 1, 10, "keiner angezeigten Stelle ist sicher zu trauen"},
  };
  for (const auto& row : rows) {
    const std::string text = conditionMeaning(estimated(row.kappa), row.largest, row.n, ',');
    EXPECT_NE(text.find(row.says), std::string::npos) << text;
    // Whatever the size of the error, the sentence must say that it rests on an estimate.
    EXPECT_NE(text.find("Schätzung"), std::string::npos);
  }
  // A singular result gets its own wording; no reciprocal is supplied for it here.
  EXPECT_NE(conditionMeaning({.kind = ConditionEstimate::Kind::Singular}, 1, 2, ',')
                .find("nicht zu trauen"),
            std::string::npos);
}

TEST(ReportFlavours, PlainTextHasTabsAndHtmlHasHeaderCells) {
  // The empty cell and the cell with a tab are the edge cases: both could shift the columns of
  // tab-separated text.
  ReportTable t{.caption = "Schema",
                .corner = "Zeile",
                .columnHeaders = {"x1", "b"},
                .rowHeaders = {"Zeile 1", "Zeile 2"},
                .cells = {{"1", "2"}, {"", "a\tb"}}};
  Report report;
  report.push_back(
      {.kind = ReportBlock::Kind::Heading, .level = 2, .text = "Spalte 1", .table = {}});
  report.push_back({.kind = ReportBlock::Kind::Table, .level = 2, .text = {}, .table = t});
  // The empty cell shows as two tabs in a row, and the cell containing a tab is quoted, so that
  // its tab does not count as a column break.
  EXPECT_EQ(reportPlainText(report),
            "Spalte 1\n\nZeile\tx1\tb\nZeile 1\t1\t2\nZeile 2\t\t\"a\tb\"\n");
  // HTML marks cells by tags, so the tab stays as it is and needs no quotes. The heading's level
  // picks h2, and the scope attributes tie each header cell to its column or row.
  EXPECT_EQ(reportHtml(report),
            "<html><head><meta charset=\"utf-8\"></head><body><h2>Spalte 1</h2>"
            "<table border=\"1\"><caption>Schema</caption><tr><th scope=\"col\">Zeile</th>"
            "<th scope=\"col\">x1</th><th scope=\"col\">b</th></tr><tr><th scope=\"row\">Zeile 1"
            "</th><td>1</td><td>2</td></tr><tr><th scope=\"row\">Zeile 2</th><td></td>"
            "<td>a\tb</td></tr></table></body></html>");
  // Row 0 and column 0 fall away, and the headers are cut together with the cells, so the
  // remaining value keeps its own labels.
  const ReportTable part = tablePart(t, 1, 1, 1, 1);
  EXPECT_EQ(part.columnHeaders, (Texts{"b"}));
  EXPECT_EQ(part.rowHeaders, (Texts{"Zeile 2"}));
  EXPECT_EQ(part.cells, (std::vector<Texts>{{"a\tb"}}));
}

}  // namespace
}  // namespace gauss
