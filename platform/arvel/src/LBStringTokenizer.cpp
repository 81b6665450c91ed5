/*
 * Splits the text completely in the constructor; getNextToken then hands out the stored tokens in
 * order.
 */
#include "arvel/LBStringTokenizer.h"

#include <cstring>

LBStringTokenizer::LBStringTokenizer(const LBString& text, const char* delimiters, bool keepEmptyTokens,
                                     bool returnDelimiters) {
  std::string_view all = text.view();
  std::string_view delims = delimiters != nullptr ? delimiters : "";
  std::size_t start = 0;
  // Runs one step past the last character so that the end closes the final token. With empty
  // tokens kept, "a,,b" gives "a", "" and "b".
  for (std::size_t i = 0; i <= all.size(); ++i) {
    bool atEnd = i == all.size();
    if (!atEnd && delims.find(all[i]) == std::string_view::npos) continue;
    if (i > start || keepEmptyTokens) tokens_.emplace_back(all.substr(start, i - start));
    if (!atEnd && returnDelimiters) tokens_.emplace_back(all.substr(i, 1));
    start = i + 1;
  }
}

LBStringTokenizer::~LBStringTokenizer() = default;

LB_DEFINE_CLASS_NAME(LBStringTokenizer, LBObject)

bool LBStringTokenizer::getNextToken(LBString*& token) {
  if (next_ >= tokens_.size()) {
    token = nullptr;
    return false;
  }
  // Points into tokens_, so the tokenizer keeps ownership.
  token = &tokens_[next_++];
  return true;
}
