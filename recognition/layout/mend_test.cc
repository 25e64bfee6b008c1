#include "recognition/layout/mend.h"

#include <gtest/gtest.h>

#include <string>

namespace brindlow {
namespace {

TEST(TidyCjkText, MendsSignsTheChineseModelMisreads) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"手册页计划 : https", "手册页计划：https"},
      {"【品牌】 : 代加工方式", "【品牌】：代加工方式"},
      {"「注意」 : 见下", "「注意」：见下"},
      {"在高延迟 ; 连接", "在高延迟；连接"},
      {"二进制程序 ，同时", "二进制程序，同时"},
      {"程序 。 好", "程序。好"},
      // ASCII signs written without a space before them stay as they are.
      {"错误返回: 除了", "错误返回: 除了"},
      {"使用, 一", "使用, 一"},
      // Latin text and spaces between Chinese words are left alone.
      {"Notifications : 12", "Notifications : 12"},
      {"一个 典型的", "一个 典型的"},
      {"使用 Linux 系统", "使用 Linux 系统"},
      {"十884", "+884"},
      {"十 884", "+884"},
      {"score 十5682 pts", "score +5682 pts"},
      {"score 十 5682 pts", "score +5682 pts"},
      // Ten among Chinese characters, or not before a digit, is ten.
      {"第十5章", "第十5章"},
      {"第十 5章", "第十 5章"},
      {"十 分", "十 分"},
      {"十分", "十分"},
      // No Chinese line begins with a closing mark: it is a frame's edge.
      {"”空间里面他", "空间里面他"},
      {"） ，中文", "中文"},
      {"。 好", "好"},
      // The marks of their line-break class, not of a hand list.
      {"〗空间", "空间"},
      {"］ 空间", "空间"},
      {"｝空间", "空间"},
      {"．空间", "空间"},
      {"︒ ﹚空间", "空间"},
      {"〜空间", "空间"},
      {"’空间", "空间"},
      // Not ASCII signs, opening marks or letters that may not start a line.
      {").空间", ").空间"},
      {"“空间", "“空间"},
      {"〖空间", "〖空间"},
      {"ー空间", "ー空间"},
      // Closing marks elsewhere, or before Latin text or an opening mark, stay.
      {"他说：“好”", "他说：“好”"},
      {"” Linux 系统", "” Linux 系统"},
      {"”「注意」", "”「注意」"},
      {"”", "”"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tidyCjkText(c.in), c.out) << c.in;
  }
}

TEST(MatchQuotes, MakesAMixedPairStraight) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"“No Tofu\" fonts", "\"No Tofu\" fonts"},
      {"say \"start”, don't", "say \"start\", don't"},
      {"“one” and \"two\"", "“one” and \"two\""},  // each pair kept
      {"“one\" and “two\"", "\"one\" and \"two\""},
      {"”Be careful", "”Be careful"},  // no partner
      {"\"open", "\"open"},
      {"如果有新邮件，则为“New mail\"", "如果有新邮件，则为\"New mail\""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchQuotes(c.in), c.out) << c.in;
  }
}

}  // namespace
}  // namespace brindlow
