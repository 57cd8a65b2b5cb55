// The way of a solve told in German, as a document of headings, paragraphs and tables that the
// window only renders: what each step did, with the very values of the plain order, and how far
// the result can be trusted. The same document gives the clipboard's flavours: plain text (a
// table's cells separated by tabs, so that it pastes into a spreadsheet cell by cell) and HTML
// (headings as <h1>/<h2>/<h3>, tables with header cells).
//
//   rechenwegReport(steps of the example, false)
//     -> heading "Rechenweg für 3 Gleichungen", ..., heading "Spalte 1", heading "Pivotsuche",
//        paragraph "Größter Betrag in Spalte 1 ab Zeile 1: 3 in Zeile 2. ...", ...,
//        table "Schema nach Spalte 1" with column headers x1 x2 x3 b and row headers
//        Zeile 1 .. Zeile 3, ..., table "Lösung x" X1 3, X2 -2, X3 1
//   reportPlainText({heading "Ergebnis"}) -> "Ergebnis\n"
#pragma once

#include <string>
#include <vector>

#include "solving/solve_steps.h"

namespace gauss {

struct ReportTable {
  std::string caption;  // what the table shows, its accessible name
  std::string corner;   // the header cell above the row headers
  std::vector<std::string> columnHeaders;
  std::vector<std::string> rowHeaders;
  std::vector<std::vector<std::string>> cells;  // one vector per row
};

struct ReportBlock {
  enum class Kind { Heading, Paragraph, Table };
  Kind kind = Kind::Paragraph;
  int level = 2;     // a heading's level, 1..3
  std::string text;  // a heading's or a paragraph's text
  ReportTable table;
};

using Report = std::vector<ReportBlock>;

// The document of `steps`: every step up to DetailedStepsLimit equations, a summary above;
// values with all their digits or ShortDigits of them.
Report rechenwegReport(const SolveSteps& steps, bool allDigits);

// The one plain German sentence on what the condition estimate means for the shown decimals,
// given the largest magnitude among the solution's components and the number of equations.
//
//   kappa 3.4e10, largest 1, n 8   -> "... Die letzten Stellen sind unsicher: ..."
std::string conditionMeaning(const ConditionEstimate& estimate, Extended largestComponent,
                             std::int32_t n, char separator);

// Rows row0..row1 and columns col0..col1 of a table (0-based over its cells), with their
// headers: what a selection of cells copies.
ReportTable tablePart(const ReportTable& table, std::size_t row0, std::size_t row1,
                      std::size_t col0, std::size_t col1);

// The document as plain text: a heading or paragraph on a line of its own, a table as its
// header row and then one line per row, cells separated by tabs (quoted where a text holds a
// tab, a line break or a quote); a blank line between blocks.
std::string reportPlainText(const Report& report);

// The document as one UTF-8 HTML page.
std::string reportHtml(const Report& report);

}  // namespace gauss
