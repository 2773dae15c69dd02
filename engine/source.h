// One whole PHP text: the root of the declaration tree.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/custom_class.h"
#include "engine/include_file.h"
#include "engine/syntax_check.h"

namespace quarvel {

// How a text is analysed: with the regular-expression patterns over the raw
// text (the default, blind spots included), or by PHP's own lexical rules,
// from the tokens of PHP's tokenizer.
enum class TAnalysis : std::uint8_t { Patterns, Tokens };

// The name of an analysis on command lines and in settings: "patterns",
// "tokens"; and back (false for an unknown name).
std::string_view AnalysisName(TAnalysis analysis);
bool AnalysisFromName(std::string_view name, TAnalysis& analysis);

class TPHPSource : public TPHPClass {
 public:
  // Analyses `code` at once, with ClosedBlocksOnly true.
  explicit TPHPSource(const std::string& code = std::string());
  ~TPHPSource() override;

  // "PHP Quarvel " and the project's version, "PHP Quarvel 2.5"
  static std::string VersionText();

  // Analyses `text` unless it equals the text held. A failed analysis (an
  // ERegexException, passed on unchanged) is not taken as done: the next
  // SetCode with the same text analyses it again.
  void SetCode(const std::string& text) override;
  // The same, taking over the caller's text instead of copying it.
  void SetCode(std::string&& text);
  // The analysed text as a whole.
  const std::string& Code() const { return *text_; }
  // The whole analysis: block extraction, then classes, interfaces, global
  // functions, include statements and define constants.
  void Parse() override;
  // Ignores owner and offset: the source is always the root at offset 0.
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  // The innermost declaration covering `pos`, or none.
  const TPHPEntity* FindAt(int pos) const override;

  int GetClassCount() const { return static_cast<int>(classes_.size()); }
  const TPHPClass& GetClass(int index) const { return *classes_.at(Index(index)); }
  int GetInterfaceCount() const { return static_cast<int>(interfaces_.size()); }
  const TPHPInterface& GetInterface(int index) const { return *interfaces_.at(Index(index)); }
  int GetIncludeCount() const { return static_cast<int>(includes_.size()); }
  const TPHPIncludeFile& GetInclude(int index) const { return *includes_.at(Index(index)); }
  // The global functions and define constants, typed as what they are.
  const TPHPMethod& GetFunction(int index) const { return GetMethod(index); }
  const TPHPDefineConstant& GetDefine(int index) const {
    return static_cast<const TPHPDefineConstant&>(GetConstant(index));
  }

  // Traits and enums; only the token analysis finds them.
  int GetTraitCount() const { return static_cast<int>(traits_.size()); }
  const TPHPTrait& GetTrait(int index) const { return *traits_.at(Index(index)); }
  int GetEnumCount() const { return static_cast<int>(enums_.size()); }
  const TPHPEnum& GetEnum(int index) const { return *enums_.at(Index(index)); }

  TAnalysis Analysis() const { return analysis_; }
  // Takes effect at the next analysis; a SetCode with the same text then
  // analyses it again.
  void SetAnalysis(TAnalysis analysis) { analysis_ = analysis; }

  bool ClosedBlocksOnly() const { return closed_blocks_only_; }
  // Takes effect at the next analysis; starts none itself.
  void SetClosedBlocksOnly(bool value) { closed_blocks_only_ = value; }

  // --- External check (the interpreter's syntax check or run) -------------
  const std::string& PHPExe() const { return php_exe_; }
  void SetPHPExe(std::string path) { php_exe_ = std::move(path); }
  // Seconds after which a running interpreter is stopped.
  int CheckTimeout() const { return check_timeout_; }
  void SetCheckTimeout(int seconds) { check_timeout_ = seconds; }
  const std::vector<std::string>& Errors() const { return errors_; }
  const std::vector<std::string>& Output() const { return output_; }
  // Hands the text (or the existing file `fileName`) to the interpreter with
  // "-l", or "-f" when `runtimeErrors` (RunSyntaxCheck), and keeps the
  // outcome (TakeCheckResult). True when it passed or could not run (then
  // CheckNotRunReason says why). A request on `stop` (from another thread)
  // ends the interpreter; the check then fails as at the time bound.
  bool CheckSyntax(bool runtimeErrors, const std::string& fileName = std::string(),
                   std::stop_token stop = {});
  // The two halves of CheckSyntax, for a caller that runs the check on
  // another thread: the request from the interpreter, the time bound and the
  // text held (its `text` refers to Code(), valid until the next SetCode),
  // and the outcome taken into Errors, Output and CheckNotRunReason. A check
  // that ran nothing keeps the lines of the one before. Returns whether the
  // outcome counts as passed.
  TCheckRequest MakeCheckRequest(bool runtimeErrors, std::string fileName = std::string(),
                                 std::stop_token stop = {}) const;
  bool TakeCheckResult(TCheckResult result);
  // Why the last check did not run the interpreter; empty when it did.
  const std::string& CheckNotRunReason() const { return check_not_run_reason_; }

 private:
  friend class TTokenReader;
  // The text held is analysed, with the analysis chosen.
  bool IsAnalysed(const std::string& text) const {
    return analysed_ && analysed_with_ == analysis_ && text == code_;
  }
  // The analysis by the patterns, step by step.
  void ParseWithPatterns();

  std::vector<std::unique_ptr<TPHPClass>> classes_;
  std::vector<std::unique_ptr<TPHPInterface>> interfaces_;
  std::vector<std::unique_ptr<TPHPIncludeFile>> includes_;
  std::vector<std::unique_ptr<TPHPTrait>> traits_;
  std::vector<std::unique_ptr<TPHPEnum>> enums_;
  TAnalysis analysis_ = TAnalysis::Patterns;
  // The analysis the lists hold the answer of.
  TAnalysis analysed_with_ = TAnalysis::Patterns;
  std::string php_exe_;
  std::vector<std::string> errors_;
  std::vector<std::string> output_;
  bool closed_blocks_only_ = true;
  // False while an analysis runs and after one that failed.
  bool analysed_ = false;
  int check_timeout_ = 30;
  std::string check_not_run_reason_;
};

}  // namespace quarvel
