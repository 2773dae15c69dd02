#include <nlohmann/json.hpp>

#include <algorithm>

#include "cli/output.h"
#include "engine/source.h"
#include "engine/text_util.h"

namespace quarvel {

namespace {

using Json = nlohmann::ordered_json;

std::string Section(TEntityKind kind) { return std::string(KindInfo(kind).jsonSection); }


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
// same number (Latin-1).
class JsonWriter {
 public:
  explicit JsonWriter(const std::string& text) : utf8_(IsValidUtf8(text)) {
    // Line starts: a CR LF, a lone CR or a lone LF ends a line.
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (text[i] == '\r' || text[i] == '\n') line_starts_.push_back(static_cast<long long>(i) + 1);
    }
  }

  std::string Str(std::string_view bytes) const {
    return utf8_ ? std::string(bytes) : Latin1ToUtf8(bytes);
  }

  long long Line(int offset) const {
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return std::max<long long>(1, it - line_starts_.begin());
  }

  Json Entity(const TPHPEntity& entity) const {
    Json j;
    j["offset"] = entity.Offset();
    j["line"] = Line(entity.Offset());
    j["code"] = Str(entity.Code());
    return j;
  }

  Json Constant(const TPHPConstant& constant) const {
    Json j = Entity(constant);
    j["name"] = Str(constant.Name());
    j["value"] = Str(constant.Value());
    return j;
  }

  Json Method(const TPHPMethod& method) const {
    Json j = Entity(method);
    j["name"] = Str(method.Name());
    j["header"] = Str(method.Header());
    j["body"] = Str(method.Body());
    j["bodyStart"] = method.BodyStart();
    j["bodyEnd"] = method.BodyEnd();
    Json parameters = Json::array();
    for (const std::string& parameter : method.Parameters()) parameters.push_back(Str(parameter));
    j["parameters"] = std::move(parameters);
    j["byRef"] = method.ByRef();
    j["visibility"] = method.Visibility();
    if (method.EntityKind() == TEntityKind::ClassMethod) {
      const auto& classMethod = static_cast<const TPHPClassMethod&>(method);
      j["isAbstract"] = classMethod.IsAbstract();
      j["isFinal"] = classMethod.IsFinal();
      j["isStatic"] = classMethod.IsStatic();
    }
    return j;
  }

  Json Variable(const TPHPVariable& variable) const {
    Json j = Entity(variable);
    j["name"] = Str(variable.Name());
    j["defaultValue"] = Str(variable.DefaultValue());
    j["visibility"] = variable.Visibility();
    j["isStatic"] = variable.IsStatic();
    return j;
  }

  Json Include(const TPHPIncludeFile& include) const {
    Json j = Entity(include);
    j["kind"] = include.Kind();
    j["keyword"] = Str(include.Keyword());
    j["fileName"] = Str(include.FileName());
    return j;
  }

  Json Constants(const TPHPCustomClass& owner) const {
    Json list = Json::array();
    for (int i = 0; i < owner.GetConstantCount(); ++i) list.push_back(Constant(owner.GetConstant(i)));
    return list;
  }

  Json Methods(const TPHPCustomClass& owner) const {
    Json list = Json::array();
    for (int i = 0; i < owner.GetMethodCount(); ++i) list.push_back(Method(owner.GetMethod(i)));
    return list;
  }

  Json Interface(const TPHPInterface& intf) const {
    Json j = Entity(intf);
    j["name"] = Str(intf.Name());
    j["extends"] = Str(intf.Extends());
    j["bodyStart"] = intf.BodyStart();
    j["bodyEnd"] = intf.BodyEnd();
    j[Section(TEntityKind::ClassConstant)] = Constants(intf);
    j[Section(TEntityKind::InterfaceMethod)] = Methods(intf);
    return j;
  }

  Json Class(const TPHPClass& cls) const {
    Json j = Entity(cls);
    j["name"] = Str(cls.Name());
    j["isAbstract"] = cls.IsAbstract();
    j["extends"] = Str(cls.Extends());
    j["implements"] = Str(cls.Implements());
    j["bodyStart"] = cls.BodyStart();
    j["bodyEnd"] = cls.BodyEnd();
    j[Section(TEntityKind::ClassConstant)] = Constants(cls);
    Json variables = Json::array();
    for (int i = 0; i < cls.GetVariableCount(); ++i) variables.push_back(Variable(cls.GetVariable(i)));
    j[Section(TEntityKind::Variable)] = std::move(variables);
    j[Section(TEntityKind::ClassMethod)] = Methods(cls);
    return j;
  }

 private:
  bool utf8_;
  std::vector<long long> line_starts_;
};

// A string cut inside a multi-byte sequence cannot occur with these patterns
// (they cut only at ASCII bytes); should it ever, it is replaced rather than
// failing the whole output.
void Append(std::string& out, const Json& value) {
  out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Writes the entries of a list one at a time, so that only one entry's JSON
// tree exists at once, and hands the output on as it grows: a large text's
// output is never held whole.
template <class Entry>
void AppendList(TPieceWriter& writer, TEntityKind kind, int count, Entry entry) {
  std::string& out = writer.Buffer();
  out += ",\"";
  out += KindInfo(kind).jsonSection;
  out += "\":[";
  for (int i = 0; i < count; ++i) {
    if (i) out += ',';
    Append(out, entry(i));
    writer.Done();
  }
  out += ']';
}

}  // namespace

void WriteJson(const TPHPSource& source, const std::string& path, const TOutputSink& sink) {
  JsonWriter w(source.Code());
  TPieceWriter writer(sink);
  std::string& out = writer.Buffer();
  out = "{\"file\":";
  // The path is a name from the command line, not text of the file. One that
  // is not UTF-8 is shown read as Latin-1, with its exact bytes beside it.
  if (IsValidUtf8(path)) {
    Append(out, Json(path));
  } else {
    Append(out, Json(Latin1ToUtf8(path)));
    out += ",\"fileBytes\":";
    Append(out, Json(Base64(path)));
  }
  AppendList(writer, TEntityKind::Include, source.GetIncludeCount(),
             [&](int i) { return w.Include(source.GetInclude(i)); });
  AppendList(writer, TEntityKind::Define, source.GetConstantCount(),
             [&](int i) { return w.Constant(source.GetConstant(i)); });
  AppendList(writer, TEntityKind::Function, source.GetMethodCount(),
             [&](int i) { return w.Method(source.GetMethod(i)); });
  AppendList(writer, TEntityKind::Interface, source.GetInterfaceCount(),
             [&](int i) { return w.Interface(source.GetInterface(i)); });
  AppendList(writer, TEntityKind::Class, source.GetClassCount(),
             [&](int i) { return w.Class(source.GetClass(i)); });
  out += "}\n";
  writer.Flush();
}

std::string FormatJson(const TPHPSource& source, const std::string& path) {
  return CollectOutput([&](const TOutputSink& sink) { WriteJson(source, path, sink); });
}

}  // namespace quarvel
