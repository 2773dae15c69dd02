#include "engine/source.h"

#include <algorithm>

#include "engine/block_extraction.h"
#include "engine/brace_index.h"
#include "engine/lexer/token_analysis.h"
#include "engine/patterns.h"

namespace quarvel {

namespace {

// Answers whether some class or interface E has E.Offset < pos <
// E.Offset + length of E.Code. The spans are sorted by start with the
// largest end so far beside each, so that a question costs a binary search
// rather than a walk over every class and interface.
class TContainerSpans {
 public:
  template <class Classes, class Interfaces>
  TContainerSpans(const Classes& classes, const Interfaces& interfaces) {
    Add(classes);
    Add(interfaces);
    std::sort(spans_.begin(), spans_.end(),
              [](const Span& a, const Span& b) { return a.start < b.start; });
    long long reach = 0;
    for (Span& span : spans_) span.reach = reach = std::max(reach, span.reach);
  }

  bool Covers(int pos) const {
    auto after = std::lower_bound(spans_.begin(), spans_.end(), pos,
                                  [](const Span& span, int p) { return span.start < p; });
    return after != spans_.begin() && std::prev(after)->reach > pos;
  }

 private:
  struct Span {
    int start;
    // The largest end of this span and of all spans that start before it.
    long long reach;
  };

  template <class List>
  void Add(const List& list) {
    for (const auto& entry : list) {
      spans_.push_back({entry->Offset(), static_cast<long long>(entry->Offset()) +
                                             static_cast<long long>(entry->Code().size())});
    }
  }

  std::vector<Span> spans_;
};

}  // namespace

std::string_view AnalysisName(TAnalysis analysis) {
  return analysis == TAnalysis::Tokens ? "tokens" : "patterns";
}

bool AnalysisFromName(std::string_view name, TAnalysis& analysis) {
  for (TAnalysis candidate : {TAnalysis::Patterns, TAnalysis::Tokens}) {
    if (name == AnalysisName(candidate)) {
      analysis = candidate;
      return true;
    }
  }
  return false;
}

TPHPSource::TPHPSource(const std::string& code) { Create(nullptr, code, 0); }

TPHPSource::~TPHPSource() = default;

std::string TPHPSource::VersionText() { return "PHP Quarvel " QUARVEL_VERSION; }

void TPHPSource::Create(const TPHPCustomClass*, std::string code, int) {
  TPHPCustomClass::Create(nullptr, std::move(code), 0);
}

void TPHPSource::SetCode(const std::string& text) {
  if (IsAnalysed(text)) return;
  text_ = MakeSharedText(text);
  code_ = *text_;
  Parse();
}

void TPHPSource::SetCode(std::string&& text) {
  if (IsAnalysed(text)) return;
  text_ = MakeSharedText(std::move(text));
  code_ = *text_;
  Parse();
}

void TPHPSource::Parse() {
  analysed_ = false;
  classes_.clear();
  ClearMembers();
  includes_.clear();
  interfaces_.clear();
  traits_.clear();
  enums_.clear();
  analysed_with_ = analysis_;
  if (!code_.empty()) {
    if (analysis_ == TAnalysis::Tokens) {
      AnalyseTokens(*this);
    } else {
      ParseWithPatterns();
    }
  }
  analysed_ = true;
}

void TPHPSource::ParseWithPatterns() {
  comments_ = std::make_unique<TPHPComments>();
  comments_->SetText(text_);
  // The code text: where it is the analysed text up to some length (a file
  // that is one PHP block, or ends with one, as most do), the analysis
  // searches that prefix of the one shared copy instead of a second copy.
  SharedText code = text_;
  std::size_t codeEnd = 0;
  {
    const std::vector<TSourceStretch> blocks =
        FindPhpBlocks(text_, closed_blocks_only_, *comments_);
    codeEnd = CodeTextLength(blocks);
    if (!IsSourcePrefix(*text_, blocks)) code = MakeSharedText(CodeText(*text_, blocks));
  }
  const TPatternCatalogue& patterns = Patterns();
  // Every header's brace block comes from one index of the code text's
  // balanced brace pairs.
  const TBraceIndex braces(code, 0, codeEnd);

  // Classes and interfaces: each header with the first balanced brace block
  // at or after it; the declaration text runs from the header to that
  // block's closing brace.
  auto collectContainers = [&](const IRegex& headerPattern, auto& list, auto create) {
    ForEachMatch(TPatternSearch(headerPattern, code, 0, codeEnd), [&](const IMatch& header) {
      if (comments_->IsInside(header.Index(), header.Length())) return;
      IMatch body = braces.Match(header.Index());
      if (!body.Success()) return;
      list.push_back(create(header, body));
    });
  };
  collectContainers(*patterns.ClassHeaderPattern, classes_,
                    [this](const IMatch& header, const IMatch& body) {
                      return TPHPClass::CreateFromMatches(this, header, body, header.Index());
                    });
  collectContainers(*patterns.InterfaceHeaderPattern, interfaces_,
                    [this](const IMatch& header, const IMatch& body) {
                      return TPHPInterface::CreateFromMatches(this, header, body, header.Index());
                    });

  // A function inside a class or interface found above is a method.
  const TContainerSpans containers(classes_, interfaces_);
  const TPatternSearch functions(*patterns.FunctionHeaderPattern, code, 0, codeEnd);
  ForEachMatch(functions, [&](const IMatch& header) {
    if (containers.Covers(header.Index())) return;
    if (comments_->IsInside(header.Index(), header.Length())) return;
    IMatch body = braces.Match(header.Index());
    if (!body.Success()) return;
    methods_.push_back(TPHPMethod::CreateFromMatches(this, header.Index(), &header, &body));
  });

  auto collect = [&](const IRegex& pattern, auto& list, auto make) {
    ForEachMatch(TPatternSearch(pattern, code, 0, codeEnd), [&](const IMatch& match) {
      if (comments_->IsInside(match.Index(), match.Length())) return;
      list.push_back(make(match));
    });
  };
  collect(*patterns.IncludePattern, includes_, [this](const IMatch& match) {
    return TPHPIncludeFile::CreateFromMatch(this, match, match.Index());
  });
  collect(*patterns.DefinePattern, constants_, [this](const IMatch& match) {
    return TPHPDefineConstant::CreateFromMatch(this, match, match.Index());
  });
  comments_.reset();
}

const TPHPEntity* TPHPSource::FindAt(int pos) const {
  const TPHPEntity* found = TPHPCustomClass::FindAt(pos);
  if (found == this) found = nullptr;
  if (!found) found = FindInRange(includes_, pos);
  for (const auto& entry : classes_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  for (const auto& entry : interfaces_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  for (const auto& entry : traits_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  for (const auto& entry : enums_) {
    if (found) break;
    found = entry->FindAt(pos);
  }
  return found;
}

// --- External check ---------------------------------------------------------

TCheckRequest TPHPSource::MakeCheckRequest(bool runtimeErrors, std::string fileName,
                                           std::stop_token stop) const {
  TCheckRequest request;
  request.interpreter = php_exe_;
  request.mode = runtimeErrors ? TCheckMode::Run : TCheckMode::Syntax;
  request.timeoutSeconds = check_timeout_;
  request.stop = std::move(stop);
  request.file = std::move(fileName);
  request.text = Code();
  return request;
}

bool TPHPSource::TakeCheckResult(TCheckResult result) {
  check_not_run_reason_ = std::move(result.reason);
  // A check that ran nothing leaves the lines of the one before.
  if (result.attempted) {
    errors_.clear();
    output_.clear();
    (result.cleanExit ? output_ : errors_) = std::move(result.lines);
  }
  return result.status != TCheckStatus::Failed;
}

bool TPHPSource::CheckSyntax(bool runtimeErrors, const std::string& fileName,
                             std::stop_token stop) {
  return TakeCheckResult(
      RunSyntaxCheck(MakeCheckRequest(runtimeErrors, fileName, std::move(stop))));
}

}  // namespace quarvel
