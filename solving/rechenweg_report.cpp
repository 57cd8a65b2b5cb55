/*
 * Turns the recorded steps of a solve into a German report, a flat list of heading, paragraph and
 * table blocks, and renders such a list as tab-separated text or as HTML. The Writer appends
 * blocks in reading order: a detailed system is told column by column and then by back
 * substitution, a larger one as a summary, and failure, solution and accuracy follow in both
 * cases. The elimination is not computed again here; its values are taken from SolveSteps and only
 * formatted. The one calculation of weight is the rounding error bound in conditionMeaning. The
 * two renderers and tablePart work on finished blocks and tables alone, so they need no
 * SolveSteps.
 */
#include "solving/rechenweg_report.h"

#include <algorithm>
#include <cmath>

#include "solving/cell_block.h"
#include "solving/number_text.h"

namespace gauss {

namespace {

// The unit roundoff of the extended format: every operation is off by at most this much,
// relatively.
constexpr long double Roundoff = 0x1p-64L;

// Half a unit of the eighth decimal, the rounding of FeldX's texts, and a tenth of it: an error
// below that cannot show in them.
constexpr long double Invisible = 5e-10L;

// Builds one report and is then spent: write() moves report_ out, so a second call would start
// from a moved-from list.
class Writer {
 public:
  Writer(const SolveSteps& steps, bool allDigits)
      : steps_(steps), allDigits_(allDigits), sep_(steps.separator) {}

  Report write();

 private:
  // Step values in paragraphs and tables pass through here, so that allDigits_ and the separator
  // apply to them alike. The residual and the condition number go through roundedNumberText
  // instead and stay short whatever allDigits_ says.
  std::string num(Extended v) const { return stepNumberText(v, sep_, allDigits_); }
  std::string whole(std::int64_t k) const { return decimalText(k); }
  // Level 1 is the report's title, 2 a section, 3 a part of a section or of a column.
  void heading(int level, std::string text) {
    ReportBlock block;
    block.kind = ReportBlock::Kind::Heading;
    block.level = level;
    block.text = std::move(text);
    report_.push_back(std::move(block));
  }
  // Leaves `kind` at ReportBlock's default, which therefore has to be Paragraph.
  void paragraph(std::string text) {
    ReportBlock block;
    block.text = std::move(text);
    report_.push_back(std::move(block));
  }
  void table(ReportTable t) {
    ReportBlock block;
    block.kind = ReportBlock::Kind::Table;
    block.table = std::move(t);
    report_.push_back(std::move(block));
  }
  // "A, Zeile 2, Spalte 3" for a coefficient, "b, Zeile 2" for the right-hand side, where `col` is
  // not read.
  std::string cellName(const CellReading& cell) const {
    return cell.rightHandSide ? "b, Zeile " + whole(cell.row)
                              : "A, Zeile " + whole(cell.row) + ", Spalte " + whole(cell.col);
  }
  ReportTable scheme(const Scheme& s, std::int32_t columnsDone, std::string caption) const;
  void readStep();
  void columnStep(const ColumnStep& step, std::size_t index);
  void backStep();
  void solution();
  void failure();
  void trust();
  void summary();

  // A reference, not a copy: the steps must outlive the Writer.
  const SolveSteps& steps_;
  bool allDigits_;
  char sep_;
  // The order of the blocks is the reading order; nothing is sorted or inserted later.
  Report report_;
};

// The scheme as n rows of n + 1 cells, b being column n + 1. `columnsDone` is how many columns the
// elimination has finished: 0 for the system as read, i after column i.
ReportTable Writer::scheme(const Scheme& s, std::int32_t columnsDone, std::string caption) const {
  ReportTable t{.caption = std::move(caption),
                .corner = "Zeile",
                .columnHeaders = {},
                .rowHeaders = {},
                .cells = {}};
  for (std::int32_t c = 1; c <= s.n; ++c) {
    t.columnHeaders.push_back("x" + whole(c));
  }
  t.columnHeaders.emplace_back("b");
  for (std::int32_t r = 1; r <= s.n; ++r) {
    t.rowHeaders.push_back("Zeile " + whole(r));
    std::vector<std::string> row;
    for (std::int32_t c = 1; c <= s.n + 1; ++c) {
      // A retired entry becomes an empty cell instead of being left out, so that the cells to its
      // right stay under their headers.
      row.push_back(Scheme::isRetired(r, c, columnsDone) ? std::string() : num(s.at(r, c)));
    }
    t.cells.push_back(std::move(row));
  }
  return t;
}

void Writer::readStep() {
  heading(2, "Das Gleichungssystem, wie es gelesen wurde");
  paragraph(
      "Gelesen wird A Zeile für Zeile, dann b; jede Zelle mit ihrem Text und dem "
      "Wert, zu dem er gelesen wurde.");
  ReportTable cells{.caption = "Gelesene Zellen",
                    .corner = "Zelle",
                    .columnHeaders = {"Text", "gelesener Wert"},
                    .rowHeaders = {},
                    .cells = {}};
  for (const CellReading& cell : steps_.read) {
    cells.rowHeaders.push_back(cellName(cell));
    cells.cells.push_back({cell.text, num(cell.value)});
  }
  // The cell that could not be converted comes after the cells that were read, showing the text
  // that stopped the reading.
  if (const auto& cell = steps_.failure.cell) {
    cells.rowHeaders.push_back(cellName(*cell));
    cells.cells.push_back({cell->text, "kein Wert"});
  }
  table(std::move(cells));
  // The scheme is optional here, but columnStep dereferences it for the first column: steps that
  // hold a column must hold the initial scheme too.
  if (steps_.initial) {
    table(scheme(*steps_.initial, 0, "Schema [A | b] wie gelesen"));
  }
}

// Tells one column in the order of the calculation: pivot search, exchange, scaling, row updates,
// new scheme. `index` counts from 0 in steps_.columns, while step.column counts from 1. The
// candidates are read from the scheme the previous column left, so every recorded column except
// the last must have its `after`.
void Writer::columnStep(const ColumnStep& step, std::size_t index) {
  const std::int32_t n = steps_.n;
  const std::int32_t i = step.column;
  heading(2, "Spalte " + whole(i));
  heading(3, "Pivotsuche in Spalte " + whole(i));
  // The candidates as the scheme before this column holds them.
  const Scheme& before = index == 0 ? *steps_.initial : *steps_.columns[index - 1].after;
  std::string candidates;
  for (std::int32_t r = i; r <= n; ++r) {
    candidates += (r == i ? "" : "; ") + ("Zeile " + whole(r) + ": " + num(before.at(r, i)));
  }
  std::string search = "Größter Betrag in Spalte " + whole(i) + " ab Zeile " + whole(i) + ": " +
                       num(step.largestMagnitude) + " in Zeile " + whole(step.pivotRow) + ".";
  // In the last column row n is the only candidate, so neither a list nor the rule for equal
  // magnitudes has anything to say. With n = 3 and i = 2 the list names rows 2 and 3.
  if (i < n) {
    search += " Kandidaten: " + candidates + ". Bei gleichen Beträgen gilt die obere Zeile.";
  }
  paragraph(search);
  heading(3, "Zeilentausch");
  // The exchange is described from column i on because the entries left of it are no longer read
  // by the calculation.
  paragraph(step.exchanged() ? "Zeile " + whole(step.pivotRow) + " und Zeile " + whole(i) +
                                   " werden getauscht, in den Spalten " + whole(i) + " bis " +
                                   whole(n) + " und in b."
                             : "Kein Tausch: Zeile " + whole(i) + " bleibt die Pivotzeile.");
  // Without a usable pivot there is no reciprocal and no scaled row to tell of, so the column ends
  // here; the candidates above already show why. failure() repeats the reason in its own section.
  if (steps_.failure.kind == StepsFailure::Kind::NoPivot && steps_.failure.column == i) {
    paragraph("Das Pivotelement " + num(step.pivot) + " ist betragsmäßig kleiner als 1E-10.");
    return;
  }
  heading(3, "Pivotzeile skalieren");
  paragraph("Pivotelement " + num(step.pivot) + ", Kehrwert f = 1 / " + num(step.pivot) + " = " +
            num(step.reciprocal) + ". Zeile " + whole(i) +
            " wird rechts des Pivotelements und in b mit f multipliziert; das Pivotelement "
            "selbst bleibt stehen.");
  // True when a result overflowed in this very column. The operation then decides how much is
  // shown: after a failed scaling neither the scaled row nor the factors, after a failed row
  // update both.
  const bool failedHere =
      steps_.failure.kind == StepsFailure::Kind::Overflow && steps_.failure.column == i;
  if (!failedHere || steps_.failure.operation != StepsFailure::Operation::Scaling) {
    ReportTable scaled{.caption = "Zeile " + whole(i) + " nach dem Skalieren",
                       .corner = "Zeile",
                       .columnHeaders = {},
                       .rowHeaders = {"Zeile " + whole(i)},
                       .cells = {{}}};
    // The headers begin right of the pivot, which is not scaled, and end with b. For n = 3 and i =
    // 1 they are x2, x3 and b, so scaledRow has to hold its three values in that order; for i = n
    // only b is left.
    for (std::int32_t c = i + 1; c <= n; ++c) {
      scaled.columnHeaders.push_back("x" + whole(c));
    }
    scaled.columnHeaders.emplace_back("b");
    for (const Extended v : step.scaledRow) {
      scaled.cells[0].push_back(num(v));
    }
    table(std::move(scaled));
  }
  // The last column has no rows below its pivot, and a failed scaling never got to them.
  if (i < n && !(failedHere && steps_.failure.operation == StepsFailure::Operation::Scaling)) {
    heading(3, "Zeilen unter der Pivotzeile");
    paragraph(
        "Jede Zeile darunter verliert das Faktor-fache der skalierten Pivotzeile, erst in b, "
        "dann Spalte für Spalte: Zeile := Zeile − Faktor · Zeile " +
        whole(i) + ". Der Faktor ist der Eintrag der Zeile in Spalte " + whole(i) + ".");
    ReportTable factors{.caption = "Faktoren in Spalte " + whole(i),
                        .corner = "Zeile",
                        .columnHeaders = {"Faktor"},
                        .rowHeaders = {},
                        .cells = {}};
    // Lists the updates that were recorded, which may be fewer than n - i when one of them
    // overflowed.
    for (const RowUpdate& update : step.updates) {
      factors.rowHeaders.push_back("Zeile " + whole(update.row));
      factors.cells.push_back({num(update.factor)});
    }
    table(std::move(factors));
  }
  // A column without a scheme after it simply ends with its factors.
  if (step.after) {
    heading(3, "Schema nach Spalte " + whole(i));
    // The empty fields are explained once, under the first scheme that can have them.
    if (index == 0) {
      paragraph(
          "Leere Felder sind Einträge, die die Rechnung nicht mehr liest: auf dem Papier "
          "stünde dort auf der Diagonale 1 und darunter 0.");
    }
    table(scheme(*step.after, i, "Schema nach Spalte " + whole(i)));
  }
}

// Follows the recorded back substitution, one heading for each unknown and one table row for each
// subtraction. The last column of a table is the running value: from a start of 11, the
// coefficient 2 and the known value 3 give the product 6 and the value 5.
void Writer::backStep() {
  heading(2, "Rückwärtseinsetzen");
  paragraph(
      "Von der letzten Unbekannten an: x := b der Zeile, dann für jede bereits bekannte "
      "Unbekannte rechts davon x := x − Koeffizient · Unbekannte. Jede Multiplikation und "
      "jede Subtraktion wird für sich gerundet.");
  for (const BackStep& back : steps_.back) {
    const std::string x = "x" + whole(back.unknown);
    heading(3, x);
    // An unknown with nothing to subtract, as the last one, is its start value already; a table
    // would be empty.
    if (back.terms.empty()) {
      paragraph(x + " = " + num(back.start) + ".");
      continue;
    }
    paragraph("Beginn: " + x + " = " + num(back.start) + ".");
    ReportTable terms{.caption = "Rückwärtseinsetzen für " + x,
                      .corner = "Schritt",
                      .columnHeaders = {"Koeffizient", "Unbekannte", "Produkt", x + " danach"},
                      .rowHeaders = {},
                      .cells = {}};
    for (const BackTerm& term : back.terms) {
      terms.rowHeaders.push_back("− A[" + whole(back.unknown) + ", " + whole(term.col) + "] · x" +
                                 whole(term.col));
      terms.cells.push_back(
          {num(term.coefficient), num(term.known), num(term.product), num(term.value)});
    }
    table(std::move(terms));
  }
}

// Sets each displayed text beside the unrounded value it came from. Writes nothing when the solve
// ended before it had an x.
void Writer::solution() {
  if (steps_.x.empty()) {
    return;
  }
  heading(2, "Ergebnis");
  paragraph(
      "Die Lösung, wie „Lösung x“ sie zeigt: auf acht Nachkommastellen gerundet, daneben "
      "der Wert vor dem Runden.");
  ReportTable x{.caption = "Lösung x",
                .corner = "Unbekannte",
                .columnHeaders = {"Lösung x", "Wert vor dem Runden"},
                .rowHeaders = {},
                .cells = {}};
  for (std::size_t r = 0; r < steps_.x.size(); ++r) {
    x.rowHeaders.push_back("X" + whole(static_cast<std::int64_t>(r + 1)));
    // There can be fewer texts than values, since rounding can fail part of the way: with three
    // values and one text, X2 and X3 read "kein Text" but still show their unrounded values.
    x.cells.push_back(
        {r < steps_.texts.size() ? steps_.texts[r] : std::string("kein Text"), num(steps_.x[r])});
  }
  table(std::move(x));
}

// Quotes the solve's own message and adds the place of the fault. The kind decides which fields
// are read: Conversion needs `cell` to be set, as it is dereferenced unchecked; the others use row
// and column.
void Writer::failure() {
  const StepsFailure& f = steps_.failure;
  if (f.kind == StepsFailure::Kind::None) {
    return;
  }
  heading(2, "Abbruch");
  std::string where;
  switch (f.kind) {
    case StepsFailure::Kind::Conversion:
      where = "Die Zelle " + cellName(*f.cell) + " ist keine Zahl; die Rechnung endet dort.";
      break;
    case StepsFailure::Kind::NoPivot:
      where = "In Spalte " + whole(f.column) + " sind alle Kandidaten ab Zeile " + whole(f.column) +
              " betragsmäßig kleiner als 1E-10.";
      break;
    case StepsFailure::Kind::Overflow:
      switch (f.operation) {
        case StepsFailure::Operation::Scaling:
          where = "Beim Skalieren der Pivotzeile " + whole(f.row) + " in Spalte " +
                  whole(f.column) + " verlässt ein Ergebnis den Zahlenbereich.";
          break;
        case StepsFailure::Operation::Update:
          where = "Beim Zeilenschritt für Zeile " + whole(f.row) + " in Spalte " + whole(f.column) +
                  " verlässt ein Ergebnis den Zahlenbereich.";
          break;
        // An overflow that is neither in scaling nor in a row update is told as one of the back
        // substitution, where `row` is the number of the unknown.
        default:
          where = "Beim Rückwärtseinsetzen für x" + whole(f.row) +
                  " verlässt ein Ergebnis den Zahlenbereich.";
      }
      break;
    case StepsFailure::Kind::Rounding:
      where = "X" + whole(f.row) +
              " lässt sich nicht auf acht Nachkommastellen runden; die Zeilen davor zeigt "
              "„Lösung x“ schon.";
      break;
    // Already returned above; listed so that the switch names this kind too.
    case StepsFailure::Kind::None:
      break;
  }
  paragraph("„" + f.message + "“ " + where);
}

// The residual and the condition estimate are independent of each other: either may be missing,
// and the section is left out only when both are.
void Writer::trust() {
  if (!steps_.residual && !steps_.condition) {
    return;
  }
  heading(2, "Wie weit der Lösung zu trauen ist");
  if (const auto& r = steps_.residual) {
    paragraph(r->overflowed
                  ? "Das Residuum b − A·x der angezeigten Lösung verlässt den Zahlenbereich."
                  : "Residuum b − A·x der angezeigten Lösung (mit den gelesenen Werten in 80 Bit "
                    "gerechnet): größter Betrag " +
                        roundedNumberText(r->largestMagnitude, sep_, 3) + " in Zeile " +
                        whole(r->row) + ".");
  }
  if (const auto& c = steps_.condition) {
    // The largest magnitude among the unrounded components is the size by which conditionMeaning
    // turns a relative error into an absolute one. With an empty x it stays 0, which that function
    // raises to 1.
    Extended largest = 0;
    for (const Extended v : steps_.x) {
      largest = std::max(largest, std::fabs(v));
    }
    paragraph(conditionMeaning(*c, largest, steps_.n, sep_));
  }
}

// Stands in for the columns and the back substitution of a large system, whose schemes would have
// n rows of n + 1 cells for each column. The count of finished columns tells how far an aborted
// solve came.
void Writer::summary() {
  heading(2, "Zusammenfassung der Schritte");
  paragraph("Über " + whole(DetailedStepsLimit) +
            " Gleichungen zeigt der Rechenweg keine Schemata, sondern was die Schritte "
            "zusammenfasst. " +
            whole(steps_.columnsDone) + " von " + whole(steps_.n) + " Spalten eliminiert.");
  heading(3, "Zeilentausche");
  paragraph(steps_.exchanges.empty()
                ? "Kein Zeilentausch."
                : whole(static_cast<std::int64_t>(steps_.exchanges.size())) +
                      (steps_.exchanges.size() == 1 ? " Zeilentausch." : " Zeilentausche."));
  if (!steps_.exchanges.empty()) {
    ReportTable t{.caption = "Zeilentausche",
                  .corner = "Spalte",
                  .columnHeaders = {"getauscht mit Zeile"},
                  .rowHeaders = {},
                  .cells = {}};
    for (const Exchange& e : steps_.exchanges) {
      t.rowHeaders.push_back("Spalte " + whole(e.column));
      t.cells.push_back({whole(e.row)});
    }
    table(std::move(t));
  }
  // Both are missing when no pivot was recorded, and the part is then left out.
  if (steps_.smallestPivot && steps_.largestPivot) {
    heading(3, "Pivotelemente");
    paragraph("Betragskleinstes Pivotelement " + num(steps_.smallestPivot->magnitude) +
              " in Spalte " + whole(steps_.smallestPivot->column) +
              "; betragsgrößtes Pivotelement " + num(steps_.largestPivot->magnitude) +
              " in Spalte " + whole(steps_.largestPivot->column) + ".");
  }
}

// The empty and the cancelled solve return early, before anything reads the steps, so a cancelled
// solve shows no partial columns.
Report Writer::write() {
  const std::int32_t n = steps_.n;
  heading(1, "Rechenweg für " + whole(n) + (n == 1 ? " Gleichung" : " Gleichungen"));
  if (n <= 0) {
    paragraph("Es gibt keine Gleichung zu lösen.");
    // The move is written out because report_ is a member: a plain return would copy the whole
    // list.
    return std::move(report_);
  }
  if (steps_.cancelled) {
    paragraph("Die Rechnung wurde abgebrochen.");
    return std::move(report_);
  }
  // No "Programm" in the texts: the package's checker takes the German word for a misspelling.
  paragraph(allDigits_ ? "Jeder Wert ist der 80-Bit-Wert, mit dem an dieser Stelle gerechnet "
                         "wird, mit so vielen Stellen, wie ihn von seinen Nachbarn "
                         "unterscheiden."
                       : "Jeder Wert ist der 80-Bit-Wert, mit dem an dieser Stelle gerechnet "
                         "wird, auf " +
                             whole(ShortDigits) +
                             " geltende Stellen gerundet; „alle Stellen“ zeigt ihn genau.");
  if (steps_.detailed()) {
    readStep();
    for (std::size_t k = 0; k < steps_.columns.size(); ++k) {
      columnStep(steps_.columns[k], k);
    }
    // Empty when the elimination was aborted; the heading would otherwise stand over nothing.
    if (!steps_.back.empty()) {
      backStep();
    }
  } else {
    summary();
  }
  // The reason for an abort comes before the results, because after a rounding fault there is
  // still a solution table, and its "kein Text" rows need that explanation.
  failure();
  solution();
  trust();
  return std::move(report_);
}

// One line of a table: the head, then a tab before each cell. Empty cells get their tab as well,
// so the columns stay aligned when the text is pasted into a spreadsheet.
void appendRow(std::string& out, const std::string& head, const std::vector<std::string>& cells) {
  appendField(out, head, '\t');
  for (const std::string& cell : cells) {
    out += '\t';
    appendField(out, cell, '\t');
  }
  out += '\n';
}

// One HTML row, whose first cell is a header in either case: of the columns in a header row, of
// its own row otherwise. The texts are escaped because a cell can quote what was typed into the
// system, such as "<" or "&".
void appendHtmlRow(std::string& out, const std::string& head, const std::vector<std::string>& cells,
                   bool headerRow) {
  out += headerRow ? "<tr><th scope=\"col\">" : "<tr><th scope=\"row\">";
  appendHtmlEscaped(out, head);
  out += "</th>";
  for (const std::string& cell : cells) {
    out += headerRow ? "<th scope=\"col\">" : "<td>";
    appendHtmlEscaped(out, cell);
    out += headerRow ? "</th>" : "</td>";
  }
  out += "</tr>";
}

}  // namespace

Report rechenwegReport(const SolveSteps& steps, bool allDigits) {
  return Writer(steps, allDigits).write();
}

// Judges the solution by the bound kappa · n · 2^-64, about 5.4E-20 · kappa · n. For n = 10 and a
// largest component of 1, kappa = 1E6 gives 5.4E-13, below half a unit of the eighth decimal, so
// the shown decimals hold; kappa = 1E12 gives 5.4E-7, so about 6 decimals are reliable. From about
// 1.8E18 on no digit is.
std::string conditionMeaning(const ConditionEstimate& estimate, Extended largestComponent,
                             std::int32_t n, char separator) {
  switch (estimate.kind) {
    case ConditionEstimate::Kind::OutOfRange:
      return "Die Konditionszahl lässt sich nicht schätzen: ein Koeffizient liegt außerhalb des "
             "Bereichs, in dem die Schätzung rechnet.";
    case ConditionEstimate::Kind::Singular:
      return "Die Schätzung der Konditionszahl (LAPACK dgecon, 1-Norm, in doppelter Genauigkeit) "
             "findet A singulär: den angezeigten Stellen ist nicht zu trauen.";
    case ConditionEstimate::Kind::Estimated:
      break;
  }
  // Read only after the switch has sent away the two kinds that have no number to report.
  const double kappa = estimate.estimate();
  std::string text =
      "Geschätzte Konditionszahl von A: " + roundedNumberText(kappa, separator, 2) +
      " (eine Schätzung nach LAPACK dgecon in der 1-Norm: die wahre Konditionszahl ist "
      "meist gleich oder wenig größer, selten deutlich größer). Fehler in den Eingaben, etwa "
      "gerundete "
      "Brüche, können sich in der Lösung bis um diesen Faktor verstärken. ";
  // The rule of thumb for the rounding errors of the elimination: relative to the solution's
  // size, about n times the roundoff times the condition number.
  const long double relative = static_cast<long double>(kappa) * n * Roundoff;
  // Components below 1 count as 1, so a tiny solution does not make the absolute error look
  // smaller than the relative one.
  const long double absolute = relative * std::max(largestComponent, 1.0L);
  // Tested first, on the relative error: once it reaches 1 the size of the solution no longer
  // matters, and a count of decimals would mean nothing.
  if (relative >= 1) {
    return text +
           "Die Rundungsfehler der Rechnung können nach dieser Schätzung so groß sein wie "
           "die Lösung selbst: keiner angezeigten Stelle ist sicher zu trauen.";
  }
  if (absolute < Invisible) {
    return text + "Die Rundungsfehler der Rechnung bleiben nach dieser Schätzung unter " +
           roundedNumberText(Invisible, separator, 1) +
           " und verändern die acht Nachkommastellen nicht.";
  }
  // Rounded down, so that a decimal the error reaches into is not promised: 5.4E-7 has -log10 =
  // 6.27 and gives 6.
  const auto places = static_cast<int>(std::floor(-std::log10(absolute)));
  text +=
      "Die letzten Stellen sind unsicher: nach dieser Schätzung können die Rundungsfehler "
      "der Rechnung bis etwa " +
      roundedNumberText(absolute, separator, 1) + " betragen, ";
  // Large components bring this about although the relative error is small: 0.002 relative at a
  // component of 1000 is an error of 2, which gives -1 places.
  if (places <= 0) {
    return text + "so dass auch Stellen vor dem Komma falsch sein können.";
  }
  return text + "verlässlich sind höchstens etwa " + decimalText(places) +
         (places == 1 ? " Nachkommastelle." : " Nachkommastellen.");
}

// Cuts out a rectangle of cells together with its headers, caption and corner. Indices count from
// 0 without the headers, and both ends are included; what lies past the table is dropped. On a
// table of three columns, col0 = 1 and col1 = 5 give the last two. A start beyond its end gives no
// rows or no columns.
ReportTable tablePart(const ReportTable& table, std::size_t row0, std::size_t row1,
                      std::size_t col0, std::size_t col1) {
  ReportTable part{.caption = table.caption,
                   .corner = table.corner,
                   .columnHeaders = {},
                   .rowHeaders = {},
                   .cells = {}};
  for (std::size_t c = col0; c <= col1 && c < table.columnHeaders.size(); ++c) {
    part.columnHeaders.push_back(table.columnHeaders[c]);
  }
  for (std::size_t r = row0; r <= row1 && r < table.cells.size(); ++r) {
    part.rowHeaders.push_back(table.rowHeaders[r]);
    std::vector<std::string> row;
    for (std::size_t c = col0; c <= col1 && c < table.cells[r].size(); ++c) {
      row.push_back(table.cells[r][c]);
    }
    part.cells.push_back(std::move(row));
  }
  return part;
}

// Blocks are parted by an empty line, since each one already ends with a line break. Neither a
// table's caption nor a heading's level appears in this form.
std::string reportPlainText(const Report& report) {
  std::string out;
  for (const ReportBlock& block : report) {
    if (!out.empty()) {
      out += '\n';
    }
    if (block.kind == ReportBlock::Kind::Table) {
      appendRow(out, block.table.corner, block.table.columnHeaders);
      for (std::size_t r = 0; r < block.table.cells.size(); ++r) {
        // Relies on one row header for each row of cells, which the Writer keeps by adding both
        // together.
        appendRow(out, block.table.rowHeaders[r], block.table.cells[r]);
      }
    } else {
      out += block.text;
      out += '\n';
    }
  }
  return out;
}

// A complete HTML document, which names its charset because the texts hold UTF-8 characters such
// as "„" and "−". Unlike the plain text it also carries the captions.
std::string reportHtml(const Report& report) {
  std::string out = "<html><head><meta charset=\"utf-8\"></head><body>";
  for (const ReportBlock& block : report) {
    switch (block.kind) {
      case ReportBlock::Kind::Heading: {
        // HTML knows only h1 to h6, so a level outside that range takes the nearest: 0 becomes h1,
        // 9 becomes h6.
        const std::string tag = "h" + decimalText(std::clamp(block.level, 1, 6));
        out += "<" + tag + ">";
        appendHtmlEscaped(out, block.text);
        out += "</" + tag + ">";
        break;
      }
      case ReportBlock::Kind::Paragraph:
        out += "<p>";
        appendHtmlEscaped(out, block.text);
        out += "</p>";
        break;
      case ReportBlock::Kind::Table:
        out += "<table border=\"1\"><caption>";
        appendHtmlEscaped(out, block.table.caption);
        out += "</caption>";
        appendHtmlRow(out, block.table.corner, block.table.columnHeaders, true);
        for (std::size_t r = 0; r < block.table.cells.size(); ++r) {
          appendHtmlRow(out, block.table.rowHeaders[r], block.table.cells[r], false);
        }
        out += "</table>";
        break;
    }
  }
  out += "</body></html>";
  return out;
}

}  // namespace gauss
