/*
 * Tests the WhatsApp helpers. normalize_whatsapp_phone keeps ASCII digits and plus signs and puts
 * local numbers into the 212 international form. percent_encode escapes every byte except the
 * unreserved ASCII set. open_whatsapp builds the wa.me link, asks the app to open it and returns
 * the phone, the message as received and the URL; a FakeApp records each URL and can be made to
 * fail.
 */
#include "app/whatsapp.hpp"

#include <gtest/gtest.h>

#include "app/tests/fake_app.hpp"

namespace quorix_telu {
namespace {

TEST(WhatsappPhone, NormalisesToTheInternationalForm) {
  // Traced: "06 12-34-56.78" filters to "0612345678", which starts with 0, so its zeros go and 212
  // is put in front, giving "212612345678"; "7 00 00" matches no prefix rule and keeps its digits.
  const std::pair<std::string, std::string> cases[] = {
      {"06 12-34-56.78", "212612345678"},
      {"+212 6 12 34 56 78", "212612345678"},
      {"212612345678", "212612345678"},
      {"++212612345678", "212612345678"},
      {"000612345678", "0612345678"},      // "00" then "0...": the zero after the prefix stays
      {"00212612345678", "212612345678"},  // international prefix, not a local number
      {"0033 1 23 45 67 89", "33123456789"},
      {"+33 1 23 45 67 89", "33123456789"},
      {"+0612345678", "0612345678"},  // the zero rule looks at the text before the plus goes
      {"0612+345", "212612+345"},     // a plus after the first digit stays
      {"(0)6 12", "212612"},
      {"appelez-moi", ""},
      {"", ""},
      {"\xD9\xA0\xD9\xA6 12", "12"},  // Arabic-Indic digits are dropped
      {"7 00 00", "70000"},
  };
  // The input is printed on failure so a failing case names itself.
  for (const auto& [phone, expected] : cases) EXPECT_EQ(normalize_whatsapp_phone(phone), expected) << phone;
}

// Spaces, brackets, dashes, dots and letters vanish, while digits and plus signs keep their order.
TEST(WhatsappPhone, FilterKeepsAsciiDigitsAndPlusInOrder) { EXPECT_EQ(filter_phone_chars(" +2 (12)-6.x9"), "+21269"); }

TEST(WhatsappMessage, PercentEncodesEveryByteButTheUnreservedOnes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Facture n\xC2\xB0 3", "Facture%20n%C2%B0%203"},
      {"a b\nc*d!e'f", "a%20b%0Ac%2Ad%21e%27f"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"&=?#+/%", "%26%3D%3F%23%2B%2F%25"},
      {"\xD8\xB3", "%D8%B3"},
      {"", ""},
  };
  // Every other byte, multibyte UTF-8 included, becomes %XX in upper-case hex; for example bytes
  // 0xC2 0xB0 become %C2%B0.
  for (const auto& [text, expected] : cases) EXPECT_EQ(percent_encode(text), expected);
}

TEST(OpenWhatsapp, OpensTheLinkAndRepliesWithTheMessageAsReceived) {
  testing::FakeApp app;
  auto link = open_whatsapp(app, "06 12 34 56 78", "Salam, facture n\xC2\xB0 3");
  ASSERT_TRUE(link.ok()) << link.error();
  EXPECT_EQ(link.value().phone, "212612345678");
  // The message comes back unencoded; only the URL carries the escaped form.
  EXPECT_EQ(link.value().message, "Salam, facture n\xC2\xB0 3");
  EXPECT_EQ(link.value().url, "https://wa.me/212612345678?text=Salam%2C%20facture%20n%C2%B0%203");
  EXPECT_EQ(app.urls, std::vector<std::string>{link.value().url});
  // The JSON keeps the key order phone, message, url and writes the message as raw UTF-8.
  EXPECT_EQ(
      whatsapp_link_json(link.value()),
      R"({"phone":"212612345678","message":"Salam, facture n° 3","url":"https://wa.me/212612345678?text=Salam%2C%20facture%20n%C2%B0%203"})");
}

TEST(OpenWhatsapp, DigitlessPhoneAndEmptyMessageStillOpen) {
  testing::FakeApp app;
  auto link = open_whatsapp(app, "inconnu", "");
  ASSERT_TRUE(link.ok());
  // A phone with no digits gives an empty path and the link is still opened.
  EXPECT_EQ(link.value().url, "https://wa.me/?text=");
}

TEST(OpenWhatsapp, OpenerFailureIsTheReply) {
  testing::FakeApp app;
  app.open_error = "Operation not supported";
  auto link = open_whatsapp(app, "0612345678", "x");
  ASSERT_FALSE(link.ok());
  // The opener's error text is returned unchanged and no link is given.
  EXPECT_EQ(link.error(), "Operation not supported");
}

}  // namespace
}  // namespace quorix_telu
