/*
 * Builds WhatsApp chat links. A phone number is cut down to digits and plus signs, put into
 * international form with 212 as the default code, and placed in the link's path, while the
 * message is percent-encoded into the text parameter. open_whatsapp builds the link, asks the
 * AppHandle to open it and returns the link only when opening succeeded.
 */
#include "app/whatsapp.hpp"

#include <nlohmann/json.hpp>

namespace quorix_telu {

// Works byte by byte, so only ASCII digits and '+' survive; digits from other scripts and all
// separators are dropped.
std::string filter_phone_chars(std::string_view phone) {
  std::string out;
  for (char c : phone)
    if ((c >= '0' && c <= '9') || c == '+') out += c;
  return out;
}

namespace {

std::string_view drop_leading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return text;
}

}  // namespace

std::string normalize_whatsapp_phone(std::string_view phone) {
  std::string filtered = filter_phone_chars(phone);
  // The international prefix 00 means the same as "+": without this, "00212..." would get
  // a second 212 and "0033..." would be sent to a Moroccan number.
  if (filtered.rfind("00", 0) == 0) filtered.replace(0, 2, "+");
  const std::string_view number = filtered;
  // Checked in this order: +212 and 212 are kept without the plus, a leading 0 becomes 212, and
  // anything else only loses leading plus signs. Example: "000612345678" becomes "+0612345678",
  // then "0612345678".
  if (number.rfind("+212", 0) == 0) return std::string(drop_leading(number, '+'));
  if (number.rfind("212", 0) == 0) return std::string(number);
  // Every leading zero is removed, not just one: "0612345678" gives "212612345678".
  if (number.rfind('0', 0) == 0) return "212" + std::string(drop_leading(number, '0'));
  return std::string(drop_leading(number, '+'));
}

std::string percent_encode(std::string_view text) {
  // Upper-case hex digits, indexed by each half of the byte.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) {
    // Made unsigned so bytes of 0x80 and above index kHex with 8 to F rather than going negative.
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

WhatsappLink whatsapp_link(std::string_view phone, std::string message) {
  WhatsappLink link;
  link.phone = normalize_whatsapp_phone(phone);
  // The message is encoded before the next line moves it into the link, so these two lines must
  // stay in this order.
  link.url = std::string(kWhatsappChatAddress) + "/" + link.phone + "?text=" + percent_encode(message);
  link.message = std::move(message);
  return link;
}

std::string whatsapp_link_json(const WhatsappLink& link) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["phone"] = link.phone;
  out["message"] = link.message;
  out["url"] = link.url;
  // Dumped compactly with non-ASCII written raw; invalid UTF-8 is replaced rather than making the
  // dump throw.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<WhatsappLink> open_whatsapp(AppHandle& app, std::string_view phone, std::string message) {
  WhatsappLink link = whatsapp_link(phone, std::move(message));
  // On failure only the opener's error text is returned, not the link.
  if (auto opened = app.open_url(link.url); !opened) return Error{opened.error()};
  return link;
}

}  // namespace quorix_telu
