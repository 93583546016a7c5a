#pragma once
// Turns a client's phone number and a prepared message into a WhatsApp click-to-chat link
// and opens it with the system's default handler.

#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "result.hpp"

namespace quorix_telu {

inline constexpr std::string_view kWhatsappChatAddress = "https://wa.me";

struct WhatsappLink {
  std::string phone;    // normalised
  std::string message;  // as received
  std::string url;
};

// Keeps only the ASCII digits and "+".
std::string filter_phone_chars(std::string_view phone);

// Filters, then brings the number to the international form WhatsApp expects (212 for
// Moroccan local numbers).
std::string normalize_whatsapp_phone(std::string_view phone);

// Every UTF-8 byte except A-Z, a-z, 0-9, "-", ".", "_" and "~" becomes %XX.
std::string percent_encode(std::string_view text);

WhatsappLink whatsapp_link(std::string_view phone, std::string message);

// The reply of the command: {"phone", "message", "url"} in that order.
std::string whatsapp_link_json(const WhatsappLink& link);

Result<WhatsappLink> open_whatsapp(AppHandle& app, std::string_view phone, std::string message);

}  // namespace quorix_telu
