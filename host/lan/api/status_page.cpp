/*
 * Renders the LAN status page by cutting the companion template once at its six markers and
 * splicing values between the pieces. render_lan_status_page builds one value per slot from the
 * status, escaping the text it takes from it. It then sums the piece and value sizes so the page
 * is reserved once before concatenating. serve_lan_status_page reads the server status and answers
 * 500 when that fails.
 */
#include "lan/api/status_page.hpp"

#include <array>
#include <stdexcept>
#include <string_view>

#include "lan/api/companion_files.hpp"
#include "text/markup.hpp"

namespace quorix_telu {
namespace {

// The template's slots, in the order in which they appear.
enum Slot : std::size_t { kUrl, kPairCode, kServerState, kUrlItems, kWarning, kCodeValue, slot_count };
// The markers must appear in the template in this order: each search starts after the previous
// marker, so an out-of-order marker is reported as missing.
constexpr std::array<std::string_view, slot_count> kSlotMarkers = {"{{url}}",      "{{pairCode}}", "{{serverState}}",
                                                                   "{{urlItems}}", "{{warning}}",  "{{codeValue}}"};

// The template cut at its slots: slot i sits between pieces i and i + 1. Cut once, so a
// value that looks like a marker is never filled in again.
struct TemplatePieces {
  std::array<std::string_view, slot_count + 1> text;
};

// Example: for "a{{url}}b{{pairCode}}c…", piece 0 is "a", piece 1 is "b" and piece 2 starts with
// "c".
TemplatePieces cut_template(std::string_view page) {
  TemplatePieces pieces;
  std::size_t at = 0;
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    const auto found = page.find(kSlotMarkers[slot], at);
    if (found == std::string_view::npos) throw std::logic_error("LAN status template lacks a slot");
    pieces.text[slot] = page.substr(at, found - at);
    at = found + kSlotMarkers[slot].size();
  }
  pieces.text[slot_count] = page.substr(at);
  return pieces;
}

const TemplatePieces& template_pieces() {
  // Cut on first use only. The views point into the template text, so that text must stay alive
  // while they are used.
  static const TemplatePieces pieces = cut_template(companion_files().lan_status_template);
  return pieces;
}

constexpr std::string_view kItemOpen = "<li style=\"margin: 4px 0;\">";

std::string server_state_word(const LanServerStatus& status) {
  // A server that is starting reports that state, whatever enabled says.
  if (status.starting) return "démarrage";
  return status.enabled ? "actif" : "inactif";
}

}  // namespace

std::vector<std::string> render_lan_url_items(const std::vector<LanUrl>& lan_urls) {
  std::vector<std::string> items;
  items.reserve(lan_urls.size());
  for (const LanUrl& entry : lan_urls) {
    std::string item(kItemOpen);
    item += "<code>" + escape_markup(entry.url) + "</code> ";
    if (entry.is_primary) item += "(primaire)";
    if (entry.interface_name) item += " \xE2\x80\xA2 " + escape_markup(*entry.interface_name);
    item += "</li>";
    items.push_back(std::move(item));
  }
  return items;
}

std::string render_lan_status_page(const LanServerStatus& status) {
  // Escaped once and used for both kPairCode and kCodeValue. A missing code shows six dashes.
  const std::string code = escape_markup(status.pair_code.value_or("------"));
  std::array<std::string, slot_count> values;
  values[kUrl] = escape_markup(status.lan_url.value_or("http://0.0.0.0"));
  values[kPairCode] = code;
  values[kServerState] = server_state_word(status);
  // With no addresses, one placeholder item is put in, so the list is never empty.
  if (status.lan_urls.empty()) {
    values[kUrlItems] = std::string(kItemOpen) + "Aucune URL LAN détectée.</li>";
  } else {
    for (const std::string& item : render_lan_url_items(status.lan_urls)) values[kUrlItems] += item;
  }
  // Without a warning this slot stays an empty string, and its marker simply vanishes from the
  // page.
  if (status.network_warning) {
    values[kWarning] =
        "<div class=\"warn\" style=\"margin-top: 10px;\">" + escape_markup(*status.network_warning) + "</div>";
  }
  values[kCodeValue] = code;

  const auto& pieces = template_pieces();
  // Starts with the last piece, which follows the final slot and is not counted in the loop.
  std::size_t size = pieces.text[slot_count].size();
  for (std::size_t slot = 0; slot < slot_count; ++slot) size += pieces.text[slot].size() + values[slot].size();
  std::string page;
  page.reserve(size);
  for (std::size_t slot = 0; slot < slot_count; ++slot) {
    page += pieces.text[slot];
    page += values[slot];
  }
  page += pieces.text[slot_count];
  return page;
}

HttpResponse serve_lan_status_page(const LanServerState& state) {
  auto status = get_lan_server_status(state);
  if (!status) return HttpResponse::empty(500);
  return HttpResponse{200, "text/html; charset=utf-8", render_lan_status_page(status.value()), {}, {}};
}

}  // namespace quorix_telu
