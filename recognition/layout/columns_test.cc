#include "recognition/layout/columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brindlow {
namespace {

// A line named `text`, its box in the normalised lower-left convention:
// left edge, width, and the height of its middle from the top of the page.
TextObservation line(const std::string& text, double x, double width, double fromTop) {
  TextObservation observation;
  observation.boundingBox = {x, 1 - fromTop - 0.01, width, 0.02};
  observation.topCandidate = Candidate{text, 1.0f};
  return observation;
}

// Lines of `name` 1, 2, ... down from `fromTop`, a line every 0.03.
std::vector<TextObservation> column(const std::string& name, double x, double width, double fromTop, int count) {
  std::vector<TextObservation> lines;
  for (int i = 0; i < count; ++i) lines.push_back(line(name + std::to_string(i + 1), x, width, fromTop + 0.03 * i));
  return lines;
}

// A justified row of `pieces` equal pieces from x to x + width, parted at
// its stretched spaces, each piece `share` of its slot; the row named `name`.
std::vector<TextObservation> pieces(const std::string& name, double x, double width, double fromTop, int count,
                                    double share) {
  std::vector<TextObservation> row;
  const double slot = width / count;
  for (int i = 0; i < count; ++i) row.push_back(line(name + "." + std::to_string(i + 1), x + slot * i, slot * share, fromTop));
  return row;
}

// A column of `rows` rows of pieces whose stretched spaces wander from row
// to row (every other row shifted by about half a slot), as justified
// text's do.
std::vector<TextObservation> justifiedColumn(const std::string& name, double x, double width, int rows) {
  std::vector<TextObservation> lines;
  for (int r = 0; r < rows; ++r) {
    const double shift = r % 2 ? 0.05 : 0;
    std::vector<TextObservation> row =
        pieces(name + std::to_string(r + 1), x + shift, width - shift, 0.1 + 0.03 * r, 4, 0.9);
    lines.insert(lines.end(), row.begin(), row.end());
  }
  return lines;
}

std::vector<TextObservation> joined(std::vector<std::vector<TextObservation>> parts) {
  std::vector<TextObservation> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The blocks as the names of their lines, in the order given.
std::vector<std::vector<std::string>> names(const std::vector<std::vector<TextObservation>>& blocks) {
  std::vector<std::vector<std::string>> out;
  for (const auto& block : blocks) {
    out.emplace_back();
    for (const TextObservation& observation : block) out.back().push_back(observation.topCandidate->string);
  }
  return out;
}

TEST(ColumnBlocks, ColumnsOfRunningTextAreReadOneAfterTheOther) {
  struct Case {
    std::string what;
    std::vector<TextObservation> lines;
    std::vector<std::vector<std::string>> blocks;
  };
  const std::vector<Case> cases = {
      {"two columns, given row by row",
       [] {
         std::vector<TextObservation> rows;
         const auto a = column("a", 0.05, 0.42, 0.1, 4), b = column("b", 0.53, 0.42, 0.1, 4);
         for (size_t i = 0; i < a.size(); ++i) rows.insert(rows.end(), {a[i], b[i]});
         return rows;
       }(),
       {{"a1", "a2", "a3", "a4"}, {"b1", "b2", "b3", "b4"}}},
      {"three columns",
       joined({column("c", 0.7, 0.25, 0.1, 4), column("a", 0.05, 0.25, 0.1, 5), column("b", 0.37, 0.25, 0.1, 4)}),
       {{"a1", "a2", "a3", "a4", "a5"}, {"b1", "b2", "b3", "b4"}, {"c1", "c2", "c3", "c4"}}},
      {"one column", column("a", 0.05, 0.8, 0.1, 6), {{"a1", "a2", "a3", "a4", "a5", "a6"}}},
      {"a heading across the gutter keeps the page one block",
       joined({{line("title", 0.2, 0.6, 0.05)}, column("a", 0.05, 0.42, 0.1, 4), column("b", 0.53, 0.42, 0.1, 4)}),
       {{"title", "a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"}}},
      {"labels and their values: short lines on one side",
       joined({column("label", 0.05, 0.1, 0.1, 6), column("value", 0.4, 0.4, 0.1, 6)}),
       {{"label1", "label2", "label3", "label4", "label5", "label6", "value1", "value2", "value3", "value4",
         "value5", "value6"}}},
      {"a receipt: items and their prices",
       joined({column("item", 0.05, 0.45, 0.1, 8), column("price", 0.8, 0.12, 0.1, 8)}),
       {{"item1", "item2", "item3", "item4", "item5", "item6", "item7", "item8", "price1", "price2", "price3",
         "price4", "price5", "price6", "price7", "price8"}}},
      {"too few lines beside the column",
       joined({column("a", 0.05, 0.42, 0.1, 6), column("b", 0.53, 0.42, 0.1, 3)}),
       {{"a1", "a2", "a3", "a4", "a5", "a6", "b1", "b2", "b3"}}},
      {"blocks one above the other, not beside",
       joined({column("a", 0.05, 0.42, 0.1, 4), column("b", 0.53, 0.42, 0.6, 4)}),
       {{"a1", "a2", "a3", "a4", "b1", "b2", "b3", "b4"}}},
      {"justified columns parted at their spaces: the pieces of a row are one line",
       joined({justifiedColumn("a", 0.05, 0.42, 4), justifiedColumn("b", 0.53, 0.42, 4)}),
       {{"a1.1", "a1.2", "a1.3", "a1.4", "a2.1", "a2.2", "a2.3", "a2.4", "a3.1", "a3.2", "a3.3", "a3.4", "a4.1",
         "a4.2", "a4.3", "a4.4"},
        {"b1.1", "b1.2", "b1.3", "b1.4", "b2.1", "b2.2", "b2.3", "b2.4", "b3.1", "b3.2", "b3.3", "b3.4", "b4.1",
         "b4.2", "b4.3", "b4.4"}}},
      {"a table's cells in aligned columns are not pieces of rows",
       [] {
         // Four columns of short cells, 0.12 wide, gutters between them all.
         std::vector<TextObservation> cells;
         for (int r = 0; r < 6; ++r) {
           for (int c = 0; c < 4; ++c) {
             cells.push_back(line("r" + std::to_string(r + 1) + "c" + std::to_string(c + 1), 0.05 + 0.22 * c, 0.12,
                                  0.1 + 0.03 * r));
           }
         }
         return cells;
       }(),
       {{"r1c1", "r1c2", "r1c3", "r1c4", "r2c1", "r2c2", "r2c3", "r2c4", "r3c1", "r3c2", "r3c3", "r3c4",
         "r4c1", "r4c2", "r4c3", "r4c4", "r5c1", "r5c2", "r5c3", "r5c4", "r6c1", "r6c2", "r6c3", "r6c4"}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(columnBlocks(c.lines)), c.blocks) << c.what;
}

// The boxes as [left, right] pairs, rounded to a thousandth.
std::vector<std::pair<double, double>> spans(const std::vector<TextObservation>& lines) {
  std::vector<std::pair<double, double>> out;
  for (const TextObservation& l : lines) {
    out.emplace_back(std::round(l.boundingBox.x * 1000) / 1000,
                     std::round((l.boundingBox.x + l.boundingBox.width) * 1000) / 1000);
  }
  return out;
}

TEST(PartedAt, LinesAcrossAHiddenGutterArePartedThere) {
  // Two columns from 0.05 to 0.47 and 0.53 to 0.95 whose boxes reach 0.02
  // past their ink into a gutter from 0.48 to 0.52, and lines the line
  // finder joined across it.
  auto page = [](int acrossCount) {
    std::vector<TextObservation> lines;
    std::vector<GutterSide> sides;
    for (int i = 0; i < 6; ++i) {
      const double fromTop = 0.1 + 0.03 * i;
      if (i < acrossCount) {
        lines.push_back(line("ab" + std::to_string(i + 1), 0.05, 0.9, fromTop));
        sides.push_back(GutterSide::across);
      } else {
        lines.push_back(line("a" + std::to_string(i + 1), 0.05, 0.44, fromTop));
        sides.push_back(GutterSide::left);
        lines.push_back(line("b" + std::to_string(i + 1), 0.51, 0.44, fromTop));
        sides.push_back(GutterSide::right);
      }
    }
    return std::make_pair(lines, sides);
  };
  const Gutter gutter{0.48, 0.52};
  {
    const auto [lines, sides] = page(2);
    ASSERT_EQ(columnBlocks(lines).size(), 1u);
    const std::optional<std::vector<TextObservation>> parted = partedAt(lines, sides, gutter);
    ASSERT_TRUE(parted);
    // Each line across in two halves, each of them with its reading; every
    // other box cut back to the gutter's edge.
    const std::vector<std::pair<double, double>> want = {
        {0.05, 0.48}, {0.52, 0.95}, {0.05, 0.48}, {0.52, 0.95}, {0.05, 0.48}, {0.52, 0.95},
        {0.05, 0.48}, {0.52, 0.95}, {0.05, 0.48}, {0.52, 0.95}, {0.05, 0.48}, {0.52, 0.95}};
    EXPECT_EQ(spans(*parted), want);
    EXPECT_EQ(names(columnBlocks(*parted)),
              (std::vector<std::vector<std::string>>{{"ab1", "ab2", "a3", "a4", "a5", "a6"},
                                                     {"ab1", "ab2", "b3", "b4", "b5", "b6"}}));
  }
  // More lines across than a quarter of the page's: not columns.
  {
    const auto [lines, sides] = page(4);
    EXPECT_FALSE(partedAt(lines, sides, gutter));
  }
  // Parted, the sides are no columns of running text (a heading across the
  // gutter above labels and their values): the page stays as it is.
  {
    std::vector<TextObservation> lines = {line("heading", 0.05, 0.9, 0.05)};
    std::vector<GutterSide> sides = {GutterSide::across};
    for (int i = 0; i < 6; ++i) {
      lines.push_back(line("label", 0.05, 0.1, 0.1 + 0.03 * i));
      sides.push_back(GutterSide::left);
      lines.push_back(line("value", 0.53, 0.4, 0.1 + 0.03 * i));
      sides.push_back(GutterSide::right);
    }
    EXPECT_FALSE(partedAt(lines, sides, gutter));
  }
  // Columns already: nothing to part.
  {
    const std::vector<TextObservation> lines = joined({column("a", 0.05, 0.42, 0.1, 4), column("b", 0.53, 0.42, 0.1, 4)});
    const std::vector<GutterSide> sides(4, GutterSide::left);
    std::vector<GutterSide> both = sides;
    both.insert(both.end(), 4, GutterSide::right);
    EXPECT_FALSE(partedAt(lines, both, gutter));
  }
  // A side for each line, or nothing.
  {
    const auto [lines, sides] = page(2);
    EXPECT_FALSE(partedAt(lines, std::vector<GutterSide>(sides.begin(), sides.end() - 1), gutter));
  }
}

}  // namespace
}  // namespace brindlow
