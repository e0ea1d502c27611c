// The texts the bridge sends back to the page for one call: {"ok": answer} or {"err": text}.
// An answer a command wrote as JSON text also carries a tag, a digest of the text; when the
// page names the tag it holds for the same call and the answer is unchanged, the envelope is
// {"kept": tag} and the page answers with the value it kept, so an answer of many megabytes
// that did not change neither crosses to the page nor is parsed there again.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"

namespace brivanta::shell {

// {"ok": value}.
std::string answer_envelope(const ordered_json& value);

// {"err": text}.
std::string rejection_envelope(std::string_view text);

// The tag of a text answer: the hex digest of the text, the same for the same text.
std::string answer_tag(std::string_view text);

// {"kept": tag} when `held_tag` is the tag of `text`, else {"ok": text, "tag": tag}.
// `text` is one whole JSON value; it is given up (moved into the envelope or freed).
std::string text_answer_envelope(std::string text, std::string_view held_tag);

// The tag a page may name for a held answer: at most this long, hex digits only.
bool plausible_answer_tag(std::string_view tag);

}  // namespace brivanta::shell
