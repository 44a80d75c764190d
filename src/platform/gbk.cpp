/*
 * Builds on encode_gbk, which converts until the first character GBK lacks and reports its offset:
 * utf8_to_gbk accepts only a full conversion, the refusal messages decode the character at that
 * offset, and EditableText hands back its stored bytes while the shown text is unchanged.
 */
#include "platform/gbk.h"

#include <cstdio>

#include "platform/code_page.h"
#include "platform/utf8.h"

namespace platform {

using detail::decode_utf8;
using detail::encode_gbk;
using detail::kReplacement;

bool utf8_to_gbk(std::string_view utf8, std::string* gbk) {
  std::string out;
  out.reserve(utf8.size());
  // Converting into a local string keeps *gbk untouched when conversion stops early.
  if (encode_gbk(utf8, &out) != std::string_view::npos) return false;
  *gbk = std::move(out);
  return true;
}

std::string gbk_literal(std::string_view utf8) {
  std::string gbk;
  utf8_to_gbk(utf8, &gbk);
  return gbk;
}

std::string first_character_without_gbk(std::string_view utf8) {
  std::string scratch;
  const size_t at = encode_gbk(utf8, &scratch);
  if (at == std::string_view::npos) return {};
  char32_t cp;
  const size_t n = decode_utf8(utf8.substr(at), &cp);
  // An offset that starts no valid UTF-8 sequence is reported as U+FFFD.
  if (n == 0) {
    std::string r;
    detail::append_utf8(kReplacement, &r);
    return r;
  }
  return std::string(utf8.substr(at, n));
}

std::string gbk_refusal_message(std::string_view utf8) {
  const std::string c = first_character_without_gbk(utf8);
  if (c.empty()) return {};
  char32_t cp = kReplacement;
  decode_utf8(c, &cp);
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
  if (cp == kReplacement)
    return "文本中含有无法识别的字符“" + c + "”（" + code + "），请删除该字符后再试。";
  return "文本中含有无法保存的字符“" + c + "”（" + code + "），请删除或更换该字符后再试。";
}

std::string gbk_refusal_message_by_code(std::string_view utf8) {
  std::string message = gbk_refusal_message(utf8);
  const std::string quoted = "“" + first_character_without_gbk(utf8) + "”";
  // Removes the quoted character from the message, leaving only its code.
  if (size_t at = message.find(quoted); at != std::string::npos) message.erase(at, quoted.size());
  return message;
}

bool EditableText::to_gbk(std::string_view shown_now, std::string* gbk) const {
  // Unchanged text returns the original bytes, even ones that did not decode.
  if (shown_now == shown_) {
    *gbk = original_;
    return true;
  }
  return utf8_to_gbk(shown_now, gbk);
}

}  // namespace platform
