#pragma once
#include <vector>

#include "arvel/LBString.h"

// Splits a text at any of a set of delimiter characters. With `keepEmptyTokens`, every delimiter
// separates two tokens, empty ones included: "a,,b" gives a, "" and b, "a," gives a and "", and an
// empty text gives one empty token. Without it, runs of delimiters count as one and empty tokens
// are skipped, so an empty text gives none. With `returnDelimiters`, each delimiter character is
// also returned as a token of its own.
class ARVEL_API LBStringTokenizer : public LBObject {
 public:
  LBStringTokenizer(const LBString& text, const char* delimiters, bool keepEmptyTokens,
                    bool returnDelimiters);
  ~LBStringTokenizer() override;

  LB_DECLARE_CLASS_NAME();

  // The next token in order, or false at the end. The token stays the tokenizer's.
  bool getNextToken(LBString*& token);
  int countTokens() const { return static_cast<int>(tokens_.size()); }

 private:
  std::vector<LBString> tokens_;
  std::size_t next_ = 0;
};
