// The analysis by PHP's own lexical rules: declarations read from the tokens
// of PHP's tokenizer into the same model the patterns fill.
#pragma once

namespace quarvel {

class TPHPSource;

// Fills the source's lists, which must be empty, from the tokens of its
// text; every declaration views into the source's own text. Reads the text
// once, token by token, in time linear in its length.
void AnalyseTokens(TPHPSource& source);

}  // namespace quarvel
