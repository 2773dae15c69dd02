#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

#include "cli/output.h"
#include "engine/source.h"
#include "engine/text_util.h"
#include "frontend/json_text.h"

namespace quarvel {

namespace {

// The bytes in base64 (RFC 4648, with padding).
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    unsigned value = 0;
    for (std::size_t k = 0; k < 3; ++k)
      value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k)
      out += k <= n ? kDigits[(value >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// Writes the analysed text's bytes as JSON strings: unchanged when the whole
// text is UTF-8, otherwise every byte from 0x80 up as the code point of the
// same number (Latin-1). Every value goes straight into the output buffer,
// which is handed on after each field once it is large: not even the largest
// class is ever held as a JSON tree or as one whole string.
class JsonWriter {
 public:
  JsonWriter(const std::string& text, TPieceWriter& writer, bool tokens)
      : tokens_(tokens),
        utf8_(TextEncodingOf(text) == TTextEncoding::Utf8),
        writer_(writer),
        out_(writer.Buffer()) {
    // Line starts: a CR LF, a lone CR or a lone LF ends a line.
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (text[i] == '\r' || text[i] == '\n') line_starts_.push_back(static_cast<long long>(i) + 1);
    }
  }

  // A string of the file's bytes, given in pieces that follow each other.
  void String(std::initializer_list<std::string_view> pieces) {
    bool valid = true;
    if (utf8_) {
      for (std::string_view piece : pieces) valid = valid && IsValidUtf8(piece);
    }
    if (!valid) {
      // A string cut inside a multi-byte sequence cannot occur with these
      // patterns (they cut only at ASCII bytes); should it ever, it is
      // replaced rather than failing the whole output.
      std::string joined;
      for (std::string_view piece : pieces) joined += piece;
      AppendJsonString(out_, joined);
      return;
    }
    out_ += '"';
    for (std::string_view piece : pieces) {
      if (utf8_) {
        AppendJsonEscaped(out_, piece);
      } else {
        AppendJsonEscaped(out_, Latin1ToUtf8(piece));
      }
    }
    out_ += '"';
  }
  void String(std::string_view text) { String({text}); }
  // A string that is not the file's text (the path): UTF-8 as it is.
  void Utf8(std::string_view text) { AppendJsonString(out_, text); }

  void Key(std::string_view key) {
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  void Field(std::string_view key, std::string_view text) {
    out_ += ',';
    Key(key);
    String(text);
    writer_.Done();
  }
  void Field(std::string_view key, long long number) {
    out_ += ',';
    Key(key);
    fmt::format_to(std::back_inserter(out_), "{}", number);
  }
  void Flag(std::string_view key, bool flag) {
    out_ += ',';
    Key(key);
    out_ += flag ? "true" : "false";
  }

  // A list field: `entry(i)` writes entry i.
  template <class Entry>
  void List(std::string_view key, int count, Entry entry) {
    out_ += ',';
    Key(key);
    out_ += '[';
    for (int i = 0; i < count; ++i) {
      if (i) out_ += ',';
      entry(i);
      writer_.Done();
    }
    out_ += ']';
  }

  void Entity(const TPHPEntity& entity) {
    out_ += '{';
    Key("offset");
    fmt::format_to(std::back_inserter(out_), "{}", entity.Offset());
    Field("line", Line(entity.Offset()));
    out_ += ',';
    Key("code");
    const std::array<std::string_view, 2> code = entity.CodePieces();
    String({code[0], code[1]});
    writer_.Done();
  }

  void Constant(const TPHPConstant& constant) {
    Entity(constant);
    Field("name", constant.Name());
    Field("value", constant.Value());
    if (tokens_ && constant.EntityKind() == TEntityKind::Define)
      Field("namespace", constant.Namespace());
    out_ += '}';
  }

  void Method(const TPHPMethod& method) {
    Entity(method);
    Field("name", method.Name());
    Field("header", method.Header());
    Field("body", method.Body());
    Field("bodyStart", method.BodyStart());
    Field("bodyEnd", method.BodyEnd());
    List("parameters", method.GetParameterCount(), [&](int i) { String(method.GetParameter(i)); });
    Flag("byRef", method.ByRef());
    Field("visibility", method.Visibility());
    if (tokens_) {
      Field("returnType", method.ReturnType());
      if (method.EntityKind() == TEntityKind::Function) Field("namespace", method.Namespace());
    }
    if (method.EntityKind() == TEntityKind::ClassMethod) {
      const auto& classMethod = static_cast<const TPHPClassMethod&>(method);
      Flag("isAbstract", classMethod.IsAbstract());
      Flag("isFinal", classMethod.IsFinal());
      Flag("isStatic", classMethod.IsStatic());
    }
    out_ += '}';
  }

  void Variable(const TPHPVariable& variable) {
    Entity(variable);
    Field("name", variable.Name());
    Field("defaultValue", variable.DefaultValue());
    Field("visibility", variable.Visibility());
    Flag("isStatic", variable.IsStatic());
    out_ += '}';
  }

  void Include(const TPHPIncludeFile& include) {
    Entity(include);
    Field("kind", include.Kind());
    Field("keyword", include.Keyword());
    Field("fileName", include.FileName());
    out_ += '}';
  }

  void Constants(const TPHPCustomClass& owner) {
    List(Section(TEntityKind::ClassConstant), owner.GetConstantCount(),
         [&](int i) { Constant(owner.GetConstant(i)); });
  }

  void Methods(TEntityKind kind, const TPHPCustomClass& owner) {
    List(Section(kind), owner.GetMethodCount(), [&](int i) { Method(owner.GetMethod(i)); });
  }

  void Interface(const TPHPInterface& intf) {
    Entity(intf);
    Field("name", intf.Name());
    if (tokens_) Field("namespace", intf.Namespace());
    Field("extends", intf.Extends());
    Field("bodyStart", intf.BodyStart());
    Field("bodyEnd", intf.BodyEnd());
    Constants(intf);
    Methods(TEntityKind::InterfaceMethod, intf);
    out_ += '}';
  }

  void Class(const TPHPClass& cls) {
    Entity(cls);
    Field("name", cls.Name());
    if (tokens_) Field("namespace", cls.Namespace());
    if (cls.EntityKind() == TEntityKind::Enum)
      Field("backingType", static_cast<const TPHPEnum&>(cls).BackingType());
    Flag("isAbstract", cls.IsAbstract());
    Field("extends", cls.Extends());
    Field("implements", cls.Implements());
    Field("bodyStart", cls.BodyStart());
    Field("bodyEnd", cls.BodyEnd());
    Constants(cls);
    List(Section(TEntityKind::Variable), cls.GetVariableCount(),
         [&](int i) { Variable(cls.GetVariable(i)); });
    Methods(TEntityKind::ClassMethod, cls);
    out_ += '}';
  }

 private:
  static std::string_view Section(TEntityKind kind) { return KindInfo(kind).jsonSection; }

  long long Line(int offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return std::max<long long>(1, it - line_starts_.begin());
  }

  // The token analysis's fields join those of the patterns.
  bool tokens_;
  bool utf8_;
  TPieceWriter& writer_;
  std::string& out_;
  std::vector<long long> line_starts_;
};

}  // namespace

void WriteJson(const TPHPSource& source, const std::string& path, const TOutputSink& sink) {
  TPieceWriter writer(sink);
  JsonWriter w(source.Code(), writer, source.Analysis() == TAnalysis::Tokens);
  std::string& out = writer.Buffer();
  out += '{';
  w.Key("file");
  // The path is a name from the command line, not text of the file. One that
  // is not UTF-8 is shown read as Latin-1, with its exact bytes beside it.
  if (IsValidUtf8(path)) {
    w.Utf8(path);
  } else {
    w.Utf8(Latin1ToUtf8(path));
    out += ',';
    w.Key("fileBytes");
    w.Utf8(Base64(path));
  }
  w.List(KindInfo(TEntityKind::Include).jsonSection, source.GetIncludeCount(),
         [&](int i) { w.Include(source.GetInclude(i)); });
  w.List(KindInfo(TEntityKind::Define).jsonSection, source.GetConstantCount(),
         [&](int i) { w.Constant(source.GetConstant(i)); });
  w.List(KindInfo(TEntityKind::Function).jsonSection, source.GetMethodCount(),
         [&](int i) { w.Method(source.GetMethod(i)); });
  w.List(KindInfo(TEntityKind::Interface).jsonSection, source.GetInterfaceCount(),
         [&](int i) { w.Interface(source.GetInterface(i)); });
  w.List(KindInfo(TEntityKind::Class).jsonSection, source.GetClassCount(),
         [&](int i) { w.Class(source.GetClass(i)); });
  if (source.Analysis() == TAnalysis::Tokens) {
    w.List(KindInfo(TEntityKind::Trait).jsonSection, source.GetTraitCount(),
           [&](int i) { w.Class(source.GetTrait(i)); });
    w.List(KindInfo(TEntityKind::Enum).jsonSection, source.GetEnumCount(),
           [&](int i) { w.Class(source.GetEnum(i)); });
  }
  out += "}\n";
  writer.Flush();
}

std::string FormatJson(const TPHPSource& source, const std::string& path) {
  return CollectOutput([&](const TOutputSink& sink) { WriteJson(source, path, sink); });
}

}  // namespace quarvel
