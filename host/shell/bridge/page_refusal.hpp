#pragma once
// A refusal as the page receives it. One without a kind is its text as it stands; one with a
// kind (a store's failure) is {"kind": ..., "message": ...}, which the shell's script in the
// page turns back into an Error with that message and that `kind`: the page says why in French
// from the kind, never from the English text.

#include <string>

#include "page_channel.hpp"

namespace quorix_telu {

std::string page_refusal_text(const PageReply& refusal);

}  // namespace quorix_telu
