// The HTML table of a copy, read by a real spreadsheet: Gnumeric's converter (ssconvert), on a
// German desktop, reads "0,01832461" and "1,5E-3" as numbers, where its text import split them
// at the comma, and the escaped texts as the texts they are. The German locale is built for
// the test into its own folder, so the machine needs none.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "solving/cell_block.h"
#include "solving/tables.h"

namespace gauss {
namespace {

std::string output(const std::string& command) {
  std::string out;
  const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) {
    return out;
  }
  std::array<char, 4096> buffer{};
  while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    out.append(buffer.data(), n);
  }
  return out;
}

struct Cell {
  std::string type;  // Gnumeric's ValueType: "40" a number, "60" a text; "" no cell
  std::string value;
};

// The cell that Gnumeric's workbook holds at [col, row] (from 0).
Cell cellAt(const std::string& workbook, int col, int row) {
  const std::string open =
      "<gnm:Cell Row=\"" + std::to_string(row) + "\" Col=\"" + std::to_string(col) + "\"";
  const std::size_t at = workbook.find(open);
  if (at == std::string::npos) {
    return {};
  }
  const std::size_t type = workbook.find("ValueType=\"", at) + 11;
  const std::size_t value = workbook.find('>', at) + 1;
  return {workbook.substr(type, workbook.find('"', type) - type),
          workbook.substr(value, workbook.find("</gnm:Cell>", at) - value)};
}

TEST(SpreadsheetClient, GnumericPastesTheHtmlTableAsNumbers) {
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "gauss_html";
  std::filesystem::create_directories(dir / "locale");
  ASSERT_EQ(
      std::system(("localedef -i de_DE -f UTF-8 " + (dir / "locale" / "de_DE.UTF-8").string() +
                   " 2>/dev/null || test -d " + (dir / "locale" / "de_DE.UTF-8").string())
                      .c_str()),
      0);

  TextTable table(4, 5);
  table.setCell(1, 1, "0,01832461");
  table.setCell(2, 1, "<ä>&\"x\"");
  table.setCell(1, 2, "-2,5");
  table.setCell(2, 2, "1,5E-3");
  const std::filesystem::path html = dir / "copy.html";
  std::ofstream(html) << copyBlockHtml(table, {1, 1, 2, 3});

  const std::filesystem::path workbook = dir / "copy.gnumeric";
  std::filesystem::remove(workbook);
  const std::string convert = "LOCPATH=" + (dir / "locale").string() +
                              " LC_ALL=de_DE.UTF-8 ssconvert -T Gnumeric_XmlIO:sax " +
                              html.string() + " " + workbook.string() + " 2>&1";
  const std::string log = output(convert);
  ASSERT_TRUE(std::filesystem::exists(workbook)) << log;
  const std::string xml = output("gzip -dcf " + workbook.string());

  const Cell first = cellAt(xml, 0, 0);
  EXPECT_EQ(first.type, "40");
  EXPECT_DOUBLE_EQ(std::strtod(first.value.c_str(), nullptr), 0.01832461);
  const Cell negative = cellAt(xml, 0, 1);
  EXPECT_EQ(negative.type, "40");
  EXPECT_DOUBLE_EQ(std::strtod(negative.value.c_str(), nullptr), -2.5);
  const Cell exponent = cellAt(xml, 1, 1);
  EXPECT_EQ(exponent.type, "40");
  EXPECT_DOUBLE_EQ(std::strtod(exponent.value.c_str(), nullptr), 0.0015);
  const Cell text = cellAt(xml, 1, 0);
  EXPECT_EQ(text.type, "60");
  EXPECT_EQ(text.value, "&lt;ä&gt;&amp;&quot;x&quot;");  // the workbook's own escaping
  // The empty row stays empty.
  EXPECT_EQ(cellAt(xml, 0, 2).type, "");
  EXPECT_EQ(cellAt(xml, 1, 2).type, "");
}

}  // namespace
}  // namespace gauss
