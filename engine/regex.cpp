#include "engine/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace quarvel {

namespace {

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter {
  void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

// Pairs of the per-thread match data; enough for every pattern of the catalogue.
constexpr std::uint32_t kSharedPairs = 64;
// The brace-block search recurses once per nesting level and once per nested
// block it passes; bodies of hundreds of kilobytes need far more than PCRE2's
// default 32 KB of JIT stack. When even this runs out, the interpreter takes
// over for that one search (it keeps its backtracking data on the heap).
constexpr std::size_t kJitStackStart = 64 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;
// The match limit this PCRE2 library was built with.
std::uint32_t DefaultMatchLimit() {
  static const std::uint32_t limit = [] {
    std::uint32_t value = 10000000;
    pcre2_config(PCRE2_CONFIG_MATCHLIMIT, &value);
    return value;
  }();
  return limit;
}
// Steps per byte of the searchable text allowed beyond the default limit.
constexpr std::uint64_t kStepsPerByte = 16;

// Search state of one thread: PCRE2 requires match data and a JIT stack per
// thread when one compiled pattern is searched concurrently.
struct SearchState {
  MatchDataPtr data{pcre2_match_data_create(kSharedPairs, nullptr)};
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> context{
      pcre2_match_context_create(nullptr)};
  std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack{
      pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr)};

  std::uint32_t match_limit = 0;  // as set in `context`; 0: not set yet

  SearchState() {
    if (context && stack) pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
  }
};

// 0: the library's default match limit.
std::atomic<std::uint32_t> g_match_limit{0};

#ifdef _WIN32
// MinGW keeps thread_local objects in emulated TLS, whose memory may be freed
// at thread exit before the object's destructor runs; the destructor then
// calls PCRE2's free functions through pointers read from freed memory. The
// system's fiber-local storage calls its callback with the pointer itself.
void WINAPI DeleteThreadState(void* state) {
  std::unique_ptr<SearchState>(static_cast<SearchState*>(state));
}

SearchState& ThreadState() {
  static const DWORD index = ::FlsAlloc(&DeleteThreadState);
  if (auto* state = static_cast<SearchState*>(::FlsGetValue(index))) return *state;
  auto state = std::make_unique<SearchState>();
  if (index == FLS_OUT_OF_INDEXES || !::FlsSetValue(index, state.get())) {
    // No slot: one state kept for the rest of the thread's life.
    thread_local SearchState* fallback = nullptr;
    if (!fallback) fallback = state.release();
    return *fallback;
  }
  return *state.release();
}
#else
SearchState& ThreadState() {
  thread_local SearchState state;
  return state;
}
#endif

std::string LibraryErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return fmt::format("error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

std::uint32_t CompileOptions(std::uint16_t options) {
  std::uint32_t result = 0;
  if (options & roDotAll) result |= PCRE2_DOTALL;
  if (options & roMultiLine) result |= PCRE2_MULTILINE;
  if (options & roUngreedy) result |= PCRE2_UNGREEDY;
  return result;
}

}  // namespace

struct IRegex::Compiled {
  std::unique_ptr<pcre2_code, CodeDeleter> code;
};

int ICaptureGroupCollection::Count() const { return match_->GroupCount(); }

ICaptureGroup ICaptureGroupCollection::Items(int k) const { return match_->Group(k); }

ICaptureGroup IMatch::Group(int k) const {
  if (!Success()) return {};
  const std::string* subject = subject_.get();
  if (k == -1) return ICaptureGroup(subject, 0, offsets_[0]);
  if (k == -2) return ICaptureGroup(subject, offsets_[1], static_cast<int>(subject->size()));
  if (k < 0 || k >= GroupCount()) return {};
  int start = offsets_[2 * k];
  if (start < 0) return {};
  return ICaptureGroup(subject, start, offsets_[2 * k + 1]);
}

IRegex::IRegex(Key, std::string pattern, std::uint16_t options)
    : pattern_(std::move(pattern)), options_(options), compiled_(std::make_unique<Compiled>()) {}

IRegex::~IRegex() = default;

IRegexPtr RegexCreate(std::string_view pattern, std::uint16_t options) {
  auto regex = std::make_shared<IRegex>(IRegex::Key{}, std::string(pattern), options);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  // A null character-table pointer selects PCRE2's built-in ("C" locale)
  // tables: \w, \s and \d are ASCII only, no byte from 0x80 up belongs to them.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   CompileOptions(options), &error_code, &error_offset, nullptr);
  if (!code) {
    throw ERegexException(fmt::format("Invalid Pattern '{}': error at position {}: {}", pattern,
                                      error_offset, LibraryErrorText(error_code)));
  }
  regex->compiled_->code.reset(code);
  std::uint32_t captures = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
  regex->capture_count_ = static_cast<int>(captures);
  // The JIT compiler is this library's study step. Where the machine has no
  // JIT support the interpreter serves; any other failure is reported.
  int jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  if (jit != 0 && jit != PCRE2_ERROR_JIT_BADOPTION) {
    throw ERegexException(
        fmt::format("Failed to study pattern'{}' : {}", pattern, LibraryErrorText(jit)));
  }
  return regex;
}

bool IRegex::IsMatch(const std::string& text) const { return Match(text).Success(); }

IMatch IRegex::Match(const std::string& text, int start) const {
  if (start < 0 || static_cast<std::size_t>(start) > text.size()) return {};
  return Match(MakeSharedText(text), start);
}

IMatch IRegex::Match(const SharedText& text, int start) const {
  return Match(text, start, text->size());
}

IMatch IRegex::Match(const SharedText& text, int start, std::size_t length) const {
  return Match(text, start, 0, length);
}

IMatch IRegex::Match(const SharedText& text, int start, std::size_t begin, std::size_t end) const {
  const std::string& subject = *text;
  std::size_t length = end;
  if (start < 0 || static_cast<std::size_t>(start) > subject.size()) return {};
  if (subject.size() > static_cast<std::size_t>(INT_MAX)) {
    throw ERegexException(SearchErrorMessage(PCRE2_ERROR_BADOFFSET));
  }
  SearchState& state = ThreadState();
  length = std::min(length, subject.size());
  if (static_cast<std::size_t>(start) > length || static_cast<std::size_t>(start) < begin) {
    return {};
  }
  // Without a limit of the caller's, a search may take the library's default
  // or a number of steps proportional to the text it can scan, whichever is
  // larger: a lazy scan over a long text counts one step per byte and would
  // otherwise fail on a long text that is searched once.
  std::uint32_t limit = g_match_limit.load(std::memory_order_relaxed);
  if (limit == 0) {
    const std::uint64_t scaled = kStepsPerByte * (length - static_cast<std::size_t>(start));
    limit = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::max<std::uint64_t>(DefaultMatchLimit(), scaled), UINT32_MAX));
  }
  if (limit != state.match_limit) {
    pcre2_set_match_limit(state.context.get(), limit);
    state.match_limit = limit;
  }
  const int pairs = capture_count_ + 1;
  MatchDataPtr own_data;
  pcre2_match_data* data = state.data.get();
  if (!data || static_cast<std::uint32_t>(pairs) > kSharedPairs) {
    own_data.reset(pcre2_match_data_create(static_cast<std::uint32_t>(pairs), nullptr));
    data = own_data.get();
    if (!data) throw ERegexException(SearchErrorMessage(PCRE2_ERROR_NOMEMORY));
  }
  pcre2_code* code = compiled_->code.get();
  // The library sees [begin, length) as the subject.
  auto subject_ptr = reinterpret_cast<PCRE2_SPTR>(subject.data() + begin);
  length -= begin;
  start -= static_cast<int>(begin);
  int rc = pcre2_match(code, subject_ptr, length, static_cast<PCRE2_SIZE>(start), 0, data,
                       state.context.get());
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
    rc = pcre2_match(code, subject_ptr, length, static_cast<PCRE2_SIZE>(start), PCRE2_NO_JIT, data,
                     state.context.get());
  }
  if (rc == PCRE2_ERROR_NOMATCH) return {};
  if (rc < 0) throw ERegexException(SearchErrorMessage(rc));

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  std::vector<int> offsets(static_cast<std::size_t>(2 * pairs), -1);
  // rc is the number of the highest set group plus one (0 only when the
  // match data is too small, which the sizing above rules out).
  const int set_pairs = rc == 0 ? pairs : std::min(rc, pairs);
  for (int k = 0; k < set_pairs; ++k) {
    PCRE2_SIZE s = ovector[2 * k];
    PCRE2_SIZE e = ovector[2 * k + 1];
    if (s == PCRE2_UNSET) continue;
    offsets[2 * k] = static_cast<int>(s + begin);
    offsets[2 * k + 1] = static_cast<int>(e + begin);
  }
  return IMatch(text, std::move(offsets));
}

IMatchCollection IRegex::Matches(const std::string& text) const {
  return Matches(MakeSharedText(text));
}

IMatchCollection IRegex::Matches(const SharedText& text) const {
  std::vector<IMatch> found;
  int start = 0;
  for (;;) {
    IMatch match = Match(text, start);
    if (!match.Success()) break;
    int next = std::max(match.Index() + match.Length(), start + 1);
    found.push_back(std::move(match));
    start = next;
  }
  return IMatchCollection(std::move(found));
}

void SetMatchLimit(std::uint32_t limit) { g_match_limit.store(limit, std::memory_order_relaxed); }

std::string SearchErrorMessage(int code) {
  switch (code) {
    case PCRE2_ERROR_NOMATCH: return "PCRE_ERROR_NOMATCH";
    case PCRE2_ERROR_NULL: return "PCRE_ERROR_NULL";
    case PCRE2_ERROR_BADOPTION: return "PCRE_ERROR_BADOPTION";
    case PCRE2_ERROR_BADMAGIC: return "PCRE_ERROR_BADMAGIC";
    case PCRE2_ERROR_NOMEMORY: return "PCRE_ERROR_NOMEMORY";
    case PCRE2_ERROR_NOSUBSTRING: return "PCRE_ERROR_NOSUBSTRING";
    case PCRE2_ERROR_BADUTFOFFSET: return "PCRE_ERROR_BADUTF8_OFFSET";
    case PCRE2_ERROR_PARTIAL: return "PCRE_ERROR_PARTIAL";
    case PCRE2_ERROR_INTERNAL: return "PCRE_ERROR_INTERNAL";
    default: break;
  }
  if (code <= PCRE2_ERROR_UTF8_ERR1 && code >= PCRE2_ERROR_UTF8_ERR21) return "PCRE_ERROR_BADUTF8";
  return fmt::format("Unknown PCRE error code {}", code);
}

}  // namespace quarvel
