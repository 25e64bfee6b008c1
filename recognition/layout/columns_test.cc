#include "recognition/layout/columns.h"

#include <gtest/gtest.h>

#include <string>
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
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(columnBlocks(c.lines)), c.blocks) << c.what;
}

}  // namespace
}  // namespace brindlow
