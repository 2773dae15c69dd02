/*
 * Builds PHP source text in memory, of at least a requested size, as input for benchmarks. Both
 * generators append whole numbered units through a Writer and look at the string's length only
 * between units, so the text ends on a complete unit and normally runs past the size. One
 * generator takes its choices from a single Rng with a fixed seed, which is handed down from unit
 * to class to method body. Adding, removing or reordering a draw therefore changes the text that
 * follows it, and with it the comparison with earlier measurements.
 */
#include "bench/php_generator.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace quarvel::bench {

namespace {

// splitmix64: tiny, fast and the same everywhere (unlike the standard
// library's distributions).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n-1
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Below(100) gives 0 to 99, so Chance(25) holds for 0 to 24. It uses up one draw whatever the
  // outcome.
  bool Chance(int percent) { return Below(100) < percent; }
  template <class Array>
  auto Pick(const Array& items) {
    // Returns a copy, so picking from a temporary array is fine. The container must not be empty:
    // Below(0) would divide by zero.
    return items[static_cast<std::size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

constexpr std::array<std::string_view, 8> kNouns = {"Store", "Cache",   "Mailer", "Parser",
                                                    "Image", "Session", "Query",  "Font"};
constexpr std::array<std::string_view, 6> kVerbs = {"load",  "save",  "render",
                                                    "parse", "fetch", "build"};
constexpr std::array<std::string_view, 4> kVisibility = {"public", "protected", "private", "var"};

// Appends lines with CR LF ends.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  // The format goes through fmt, so a literal PHP brace has to be doubled: Line(1, "}}") appends
  // four spaces, one closing brace and CR LF. Braces inside an argument are copied as they are.
  template <class... Args>
  void Line(int indent, fmt::format_string<Args...> format, Args&&... args) {
    out_.append(static_cast<std::size_t>(4 * indent), ' ');
    fmt::format_to(std::back_inserter(out_), format, std::forward<Args>(args)...);
    out_ += "\r\n";
  }
  void Raw(std::string_view text) { out_ += text; }

 private:
  // Held by reference: the string must outlive the writer, and the generators' loops read its
  // growing size directly.
  std::string& out_;
};

// One draw picks the body. Every variant leaves its real braces balanced, while some also put
// braces or declarations inside strings and comments, where a scanner must not count them.
void MethodBody(Writer& w, Rng& rng, int n) {
  switch (rng.Below(5)) {
    case 0:
      w.Line(2, "foreach ($options as $k => $v) {{");
      w.Line(3, "if ($v !== null) {{");
      w.Line(4, "$this->items[$k] = \"{{$k}}={{$v}}\";");
      w.Line(3, "}} elseif (is_array($v)) {{");
      w.Line(4, "$this->items[$k] = implode(',', $v);");
      w.Line(3, "}}");
      w.Line(2, "}}");
      break;
    case 1:
      w.Line(2, "$out = '';");
      w.Line(2, "/* replace {{name}} placeholders: the braces in strings count as well */");
      w.Line(2, "foreach ($vars as $k => $v) {{");
      // Comes out as '{' . $k . '}', two literals that each hold a lone brace.
      w.Line(3, "$out .= str_replace('{{' . $k . '}}', $v, $tpl);");
      w.Line(2, "}}");
      w.Line(2, "return $out;");
      break;
    case 2:
      w.Line(2, "switch ($mode) {{");
      w.Line(3, "case {}: return self::KIND_{};", n, n);
      w.Line(3, "case 'x': // function fake() {{ }}");
      w.Line(4, "break;");
      w.Line(3, "default:");
      w.Line(4, "throw new Exception(\"Unknown mode $mode in class {}\");", n);
      w.Line(2, "}}");
      break;
    case 3:
      w.Line(2, "$sql = \"SELECT * FROM t{} WHERE id = '\" . intval($id) . \"'\";", n);
      w.Line(2, "$rs = $this->db->Execute($sql); # require 'nothing.php';");
      w.Line(2, "while (!$rs->EOF) {{ $this->rows[] = $rs->fields; $rs->MoveNext(); }}");
      w.Line(2, "return count($this->rows);");
      break;
    default:
      w.Line(2, "static $cache = array();");
      w.Line(2, "if (!isset($cache[$key])) {{");
      w.Line(3, "$cache[$key] = sprintf('%s-%d', $key, {});", n);
      w.Line(2, "}}");
      w.Line(2, "return $cache[$key];");
      break;
  }
}

// The unit and k together keep class names distinct even when the noun repeats, as in Cache7_0 and
// Cache7_1.
void ClassDecl(Writer& w, Rng& rng, int unit, int k) {
  const std::string_view noun = rng.Pick(kNouns);
  const std::string name = fmt::format("{}{}_{}", noun, unit, k);
  w.Line(0, "/**");
  w.Line(0, " * {} keeps the {} records of module {}.", name, noun, unit);
  w.Line(0, " * Example: $x = new {}(); $x->load(1);", name);
  w.Line(0, " */");
  std::string header;
  // The second draw happens only if the first fails, so "final" comes up in 10% of the remaining
  // 75%, or 7.5% of classes.
  if (rng.Chance(25))
    header += "abstract ";
  else if (rng.Chance(10))
    header += "final ";
  header += fmt::format("class {}", name);
  if (rng.Chance(60)) header += fmt::format(" extends Base{}", noun);
  if (rng.Chance(40)) header += fmt::format(" implements I{}{}, Countable", noun, unit);
  if (rng.Chance(50)) {
    w.Line(0, "{} {{", header);
  } else {
    w.Line(0, "{}", header);
    w.Line(0, "{{");
  }
  const int constants = rng.Below(4);
  for (int i = 0; i < constants; ++i) {
    if (rng.Chance(50))
      w.Line(1, "const KIND_{} = '{}_{}';", i, noun, i);
    else
      w.Line(1, "const LABEL_{} = \"Label {} of {}\";", i, i, name);
  }
  const int variables = 1 + rng.Below(5);
  for (int i = 0; i < variables; ++i) {
    const std::string_view vis = rng.Pick(kVisibility);
    // PHP does not accept static after var. For var the && also skips the draw.
    const char* stat = vis != "var" && rng.Chance(20) ? "static " : "";
    switch (rng.Below(4)) {
      case 0: w.Line(1, "{} {}${}{};", vis, stat, "field", i); break;
      case 1: w.Line(1, "{} {}$count{} = {};", vis, stat, i, rng.Below(100)); break;
      case 2: w.Line(1, "{} {}$items{} = array();", vis, stat, i); break;
      default: w.Line(1, "{} {}$label{} = 'a {{b}} c';", vis, stat, i); break;
    }
  }
  w.Line(0, "");
  w.Line(1, "public function __construct($name, $options = array()) {{");
  w.Line(2, "parent::__construct($options);");
  w.Line(2, "$this->name = $name; // class Fake extends Nothing");
  w.Line(1, "}}");
  const int methods = 2 + rng.Below(7);
  for (int i = 0; i < methods; ++i) {
    w.Line(0, "");
    std::string modifiers;
    if (rng.Chance(10)) modifiers += "final ";
    // A list of its own rather than kVisibility, because var is valid for properties but not for
    // methods.
    modifiers += rng.Pick(std::array<std::string_view, 3>{"public", "protected", "private"});
    modifiers += ' ';
    if (rng.Chance(20)) modifiers += "static ";
    const char* ref = rng.Chance(10) ? "&" : "";
    const std::string_view verb = rng.Pick(kVerbs);
    // The default "a,b" has a comma inside a string, so splitting the list at each comma would
    // count three parameters instead of two.
    const std::string params =
        rng.Chance(30) ? "$id, $options = array(), &$into = null" : "$id, $mode = \"a,b\"";
    w.Line(1, "// {}{}() is documented in {}.txt", verb, i, name);
    // An abstract method ends at the semicolon, so the loop moves on without a body and without
    // MethodBody's draw.
    if (rng.Chance(12)) {
      w.Line(1, "abstract {}function {}{}{}({});", modifiers, ref, verb, i, params);
      continue;
    }
    w.Line(1, "{}function {}{}{}({})", modifiers, ref, verb, i, params);
    w.Line(1, "{{");
    MethodBody(w, rng, unit);
    w.Line(1, "}}");
  }
  w.Line(0, "}}");
  w.Line(0, "");
}

void Unit(Writer& w, Rng& rng, int unit) {
  if (rng.Chance(30)) {
    w.Line(0, "<html><body><h1>Module {}</h1>", unit);
    // Stands before the opening tag, so the apostrophe and the braces are plain HTML and start no
    // string or block.
    w.Line(0, "<p>Don't edit {{ this }} by hand.</p>");
  }
  w.Line(0, "<?php");
  w.Line(0, "/*");
  w.Line(0, " * Module {}: generated for the benchmark. function notReal() {{ }}", unit);
  w.Line(0, " */");
  // Each unit names the module before it; unit 0 has none and names module0.
  w.Line(0, "require_once 'lib/module{}.php';", unit > 0 ? unit - 1 : 0);
  w.Line(0, "include_once dirname(__FILE__) . '/conf{}.php';", unit);
  if (rng.Chance(30)) w.Line(0, "require(\"plugins/p{}.inc\");", unit);
  w.Line(0, "define('MODULE{}_VERSION', '1.{}');", unit, unit);
  w.Line(0, "define(\"MODULE{}_LIMIT\", {});", unit, rng.Below(1000));
  w.Line(0, "");
  if (rng.Chance(40)) {
    const std::string_view noun = rng.Pick(kNouns);
    w.Line(0, "interface I{}{}{} {{", noun, unit, rng.Chance(50) ? " extends ICountable" : "");
    w.Line(1, "const KIND = '{}';", noun);
    w.Line(1, "public function load($id, &$into = null);");
    w.Line(1, "function save(array $data, $flags = 0);");
    w.Line(0, "}}");
    w.Line(0, "");
  }
  const int classes = 1 + rng.Below(2);
  for (int k = 0; k < classes; ++k) ClassDecl(w, rng, unit, k);
  const int functions = rng.Below(4);
  for (int i = 0; i < functions; ++i) {
    w.Line(0, "function {}module{}_{}($a, $b = \"x,y\", &$c = null) {{", rng.Chance(10) ? "&" : "",
           unit, i);
    w.Line(1, "if ($a > $b) {{");
    // Both braces sit in comments, the second in one that runs to the line's end, so the nesting
    // depth stays the same.
    w.Line(2, "return $a - $b; /* }} */ # {{");
    w.Line(1, "}} else {{");
    w.Line(2, "return array($a, $b, '}}');");
    w.Line(1, "}}");
    w.Line(0, "}}");
  }
  if (rng.Chance(30)) w.Line(0, "$f{} = function ($x) {{ return $x * {}; }};", unit, unit);
  // Leaves PHP mode, so that the next unit can begin with HTML or with its own opening tag.
  w.Line(0, "?>");
  if (rng.Chance(30))
    w.Line(0, "<div class=\"m{}\"><?php echo $title; ?></div></body></html>", unit);
}

}  // namespace

// The same size gives the same text, and a larger size only adds units after it. Size 0 gives an
// empty string.
std::string GeneratePhp(std::size_t size) {
  std::string out;
  out.reserve(size + 8192);
  Writer w(out);
  Rng rng(20240601);
  for (int unit = 0; out.size() < size; ++unit) Unit(w, rng, unit);
  return out;
}

// Each unit opens six braces and closes one, so the nesting grows by five per unit and is never
// undone: 1,000 units end 5,000 levels deep. The closing tag does not end the open blocks. Nothing
// here is random.
std::string GenerateUnclosedBraces(std::size_t size) {
  std::string out;
  out.reserve(size + 1024);
  Writer w(out);
  for (int unit = 0; out.size() < size; ++unit) {
    w.Line(0, "<?php");
    w.Line(0, "class Broken{} {{", unit);
    w.Line(1, "function f{}($a) {{", unit);
    w.Line(2, "if ($a) {{ while ($a--) {{ echo '{}';", unit);
    w.Line(1, "function g{}() {{ return {{ 1; }}", unit);
    w.Line(0, "?>");
  }
  return out;
}

}  // namespace quarvel::bench
