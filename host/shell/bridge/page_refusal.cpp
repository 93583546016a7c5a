/*
 * Turns a refusal into page text: the plain body, or its kind and message as JSON.
 */
#include "shell/bridge/page_refusal.hpp"

#include <nlohmann/json.hpp>

namespace quorix_telu {

std::string page_refusal_text(const PageReply& refusal) {
  if (refusal.kind == ErrorKind::other) return refusal.body;
  const nlohmann::json carried = {{"kind", error_kind_name(refusal.kind)}, {"message", refusal.body}};
  // The replace handler keeps invalid UTF-8 in the body from making dump throw.
  return carried.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace quorix_telu
